// The yardstick for talvex's start: the least an ncurses program does to
// show talvex's first page. It draws the same 35 labels and 17 empty fields
// in the same three colours, places the cursor on the first field and waits
// for keys.
#include <curses.h>

#include <clocale>

namespace {

struct ITEM {
    int row, col, attr;  // attr: 0 light grey, 1 light green, 2 yellow
    const char* text;
};

// clang-format off
const ITEM labels[] = {
    {0, 0, 1, "Please read the documentation to ensure proper processing of your request"},
    {2, 2, 0, "First name: "}, {2, 27, 0, "Last name: "}, {3, 7, 0, "Title: "},
    {4, 5, 0, "Company: "}, {4, 40, 0, "Business address required"},
    {5, 5, 2, "Address: "}, {5, 40, 2, "Optional details (e.g., dept, box, etc.)"},
    {6, 5, 0, "Address:"}, {6, 40, 0, "(required)"}, {7, 1, 0, "City/St/Zip: "},
    {7, 41, 0, "-"}, {7, 49, 2, "Country: "}, {8, 58, 2, "leave blank for USA"},
    {9, 0, 0, "Phone (work): "}, {9, 31, 1, "required for verification"},
    {10, 0, 0, "Phone (home): "}, {12, 0, 1, "I wish to receive a subscription to Veridane"},
    {13, 2, 0, "X only one: "}, {13, 16, 0, "YES, add me as a new subscriber"},
    {14, 16, 0, "No, I do not want a subscription"}, {16, 0, 1, "Enter the letter of the option "},
    {17, 0, 1, "that best describes your title: "}, {18, 0, 0, "A) president/owner/partner"},
    {18, 42, 0, "I) programmer, programmer/analyst"}, {19, 0, 0, "B) VP/financial ofr/treasurer/controller"},
    {19, 42, 0, "J) Computer educator"}, {20, 0, 0, "C) manager/supervisor"},
    {20, 42, 0, "L) Computer consultant"}, {21, 0, 0, "D) MIS/DP specialist"},
    {21, 42, 0, "M) professional"}, {22, 0, 0, "E) Communications/Network specialist"},
    {22, 42, 0, "N) other (specify): "}, {23, 0, 0, "F) Microcomputer specialist"},
    {24, 0, 0, "H) Systems analyst"},
};
// row, column, width, colour
const int fields[][4] = {
    {2, 14, 12, 1}, {2, 38, 16, 1}, {3, 14, 25, 0}, {4, 14, 25, 1}, {5, 14, 25, 2}, {6, 14, 25, 1},
    {7, 14, 15, 1}, {7, 30, 3, 1}, {7, 34, 7, 1}, {7, 42, 4, 2}, {7, 58, 15, 2}, {9, 14, 16, 1},
    {10, 14, 16, 0}, {13, 14, 1, 1}, {14, 14, 1, 0}, {17, 32, 1, 1}, {23, 45, 25, 1},
};
// clang-format on

}  // namespace

int main()
{
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    init_pair(2, COLOR_GREEN, COLOR_BLACK);
    init_pair(3, COLOR_YELLOW, COLOR_BLACK);
    const chtype pens[] = {COLOR_PAIR(1), COLOR_PAIR(2) | A_BOLD, COLOR_PAIR(3) | A_BOLD};
    for (const ITEM& l : labels) {
        attrset(pens[l.attr]);
        mvaddstr(l.row, l.col, l.text);
    }
    for (const auto& f : fields) {
        attrset(pens[f[3]]);
        mvhline(f[0], f[1], '_', f[2]);
    }
    move(fields[0][0], fields[0][1]);
    refresh();
    for (;;)
        getch();
}
