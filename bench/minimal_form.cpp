// The smallest ncurses program that does what talvex's first page does: it
// draws page 1's texts and fields with plain ncurses calls, in the
// terminal's own colours, and types keys into the first field. The
// comparison runs it beside talvex as the floor of what a terminal program
// costs. (Drawn in colours, ncurses resets them after every refresh, some 40
// bytes per typed character.)
#include <curses.h>

struct RUN {
    int row;
    int col;
    int attr;  // the form's attribute, which the plain program does not show
    const char* text;
};

#include "page1.inc"

int main()
{
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    for (const RUN& r : PAGE1)
        mvaddstr(r.row, r.col, r.text);
    move(FIRST_ROW, FIRST_COL);
    refresh();
    for (int col = FIRST_COL;;) {
        const int key = getch();
        if (key == ERR)
            break;
        if (key >= ' ' && key < 0x7f && col < FIRST_COL + 12) {
            addch(static_cast<chtype>(key));
            ++col;
            refresh();
        }
    }
    endwin();
    return 0;
}
