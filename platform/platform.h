// Console, keyboard, file and signal services of talvex.
//
// The program was laid out for an 80 x 25 attributed text screen and a PC
// keyboard. These calls give the rest of the program exactly that: a screen
// buffer of 80 x 25 cells (a code-page-437 byte and a PC colour attribute)
// with a cursor, keys as a character code plus a scan code, and a record file
// created new. Which terminal stands behind them (a real one, or a script in
// the tests) is chosen at link time; callers never know.
//
// Every call returns 0 on success and a non-zero code otherwise. The file
// services return the errno value of the failure. KbdCharIn never fails: it
// returns only with a key.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

// Keyboard status record; only the mask word is changed by the program.
struct KBDSTATUS {
    uint16_t length = sizeof(KBDSTATUS);
    uint16_t mask = 0;
    uint16_t turnaround = 0;
    uint16_t interim = 0;
    uint16_t shift = 0;
};
constexpr uint16_t KBD_ECHO_ON = 0x0001;
constexpr uint16_t KBD_ECHO_OFF = 0x0002;
constexpr uint16_t KBD_BINARY = 0x0004;
constexpr uint16_t KBD_ASCII = 0x0008;

// One key: extended keys carry character code 0 or 0xE0, told apart by scan.
struct KEYINFO {
    uint8_t ch = 0;
    uint8_t scan = 0;
    bool operator==(const KEYINFO&) const = default;
};
constexpr uint16_t KBD_WAIT = 0;

// Character codes the program tells keys apart by.
constexpr uint8_t CHAR_EXT = 0x00;   // an extended key
constexpr uint8_t CHAR_EXT2 = 0xE0;  // an extended key of the cursor and editing pads
constexpr uint8_t CHAR_CTRL_C = 0x03;
constexpr uint8_t CHAR_BACKSPACE = 0x08;
constexpr uint8_t CHAR_TAB = 0x09;
constexpr uint8_t CHAR_CTRL_ENTER = 0x0A;
constexpr uint8_t CHAR_ENTER = 0x0D;
constexpr uint8_t CHAR_ESC = 0x1B;

// Scan codes of the keys the program tells apart.
constexpr uint8_t SCAN_UNKNOWN = 0x00;  // any key the program does not know
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_C = 0x2E;  // the C key, as in Ctrl-C
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F2 = 0x3C;
constexpr uint8_t SCAN_F3 = 0x3D;
constexpr uint8_t SCAN_F4 = 0x3E;
constexpr uint8_t SCAN_F5 = 0x3F;
constexpr uint8_t SCAN_F6 = 0x40;
constexpr uint8_t SCAN_F7 = 0x41;
constexpr uint8_t SCAN_F8 = 0x42;
constexpr uint8_t SCAN_F9 = 0x43;
constexpr uint8_t SCAN_F10 = 0x44;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;
constexpr uint8_t SCAN_INS = 0x52;
constexpr uint8_t SCAN_DEL = 0x53;
constexpr uint8_t SCAN_F11 = 0x85;
constexpr uint8_t SCAN_F12 = 0x86;

// The keys, as the keyboard delivers them. A typed character is its code
// with scan code 0.
constexpr KEYINFO K_ESC{CHAR_ESC, SCAN_ESC};
constexpr KEYINFO K_TAB{CHAR_TAB, SCAN_TAB};
constexpr KEYINFO K_SHIFT_TAB{CHAR_EXT, SCAN_TAB};
constexpr KEYINFO K_ENTER{CHAR_ENTER, SCAN_ENTER};
constexpr KEYINFO K_CTRL_ENTER{CHAR_CTRL_ENTER, SCAN_ENTER};
constexpr KEYINFO K_BACKSPACE{CHAR_BACKSPACE, SCAN_BACKSPACE};
constexpr KEYINFO K_CTRL_C{CHAR_CTRL_C, SCAN_C};
constexpr KEYINFO K_UP{CHAR_EXT2, SCAN_UP};
constexpr KEYINFO K_DOWN{CHAR_EXT2, SCAN_DOWN};
constexpr KEYINFO K_LEFT{CHAR_EXT2, SCAN_LEFT};
constexpr KEYINFO K_RIGHT{CHAR_EXT2, SCAN_RIGHT};
constexpr KEYINFO K_HOME{CHAR_EXT2, SCAN_HOME};
constexpr KEYINFO K_END{CHAR_EXT2, SCAN_END};
constexpr KEYINFO K_PGUP{CHAR_EXT2, SCAN_PGUP};
constexpr KEYINFO K_PGDN{CHAR_EXT2, SCAN_PGDN};
constexpr KEYINFO K_INS{CHAR_EXT2, SCAN_INS};
constexpr KEYINFO K_DEL{CHAR_EXT2, SCAN_DEL};
constexpr KEYINFO K_F1{CHAR_EXT, SCAN_F1};
constexpr KEYINFO K_F2{CHAR_EXT, SCAN_F2};
constexpr KEYINFO K_F3{CHAR_EXT, SCAN_F3};
constexpr KEYINFO K_F4{CHAR_EXT, SCAN_F4};
constexpr KEYINFO K_F5{CHAR_EXT, SCAN_F5};
constexpr KEYINFO K_F6{CHAR_EXT, SCAN_F6};
constexpr KEYINFO K_F7{CHAR_EXT, SCAN_F7};
constexpr KEYINFO K_F8{CHAR_EXT, SCAN_F8};
constexpr KEYINFO K_F9{CHAR_EXT, SCAN_F9};
constexpr KEYINFO K_F10{CHAR_EXT, SCAN_F10};
constexpr KEYINFO K_F11{CHAR_EXT, SCAN_F11};
constexpr KEYINFO K_F12{CHAR_EXT, SCAN_F12};
constexpr KEYINFO K_UNKNOWN{CHAR_EXT, SCAN_UNKNOWN};  // every key the program has no name for

// Signals that DosSetSigHandler knows, and its actions.
constexpr uint16_t SIG_CTRLC = 1;
constexpr uint16_t SIG_CTRLBREAK = 4;
constexpr uint16_t SIGA_IGNORE = 1;

// DosOpen: open flags and open mode.
constexpr uint16_t FILE_CREATE_NEW = 0x0010;  // create, fail when it exists
constexpr uint16_t OPEN_DENY_WRITE = 0x0020;
constexpr uint16_t OPEN_READ_WRITE = 0x0002;
using HFILE = int;

// Starts the console: terminal checks and set-up. On failure returns non-zero
// and points *why at a one-line reason; nothing has been shown or created.
int conopen(const char** why);
// Brings the terminal up to date and gives it back as it was. Runs once;
// also runs on every other way out of the program.
void conclose();
// Text for standard error, printed once the terminal is given back, so that
// a message shown on the form screen is still there for the user afterwards.
void conlater(const char* text);

// The program's own words that the console shows around the screen buffer.
// The key legend goes on the row under the buffer where the terminal has
// that row: `legend` where the terminal is as wide as it, `shortlegend`
// elsewhere. On a terminal too small for the buffer a notice takes its
// place, one line each: `termsize` with the terminal's columns and rows,
// `needsize` with the columns and rows the buffer needs, and `enlarge`. In
// those lines the first "%d" stands for the first number and the second for
// the second; nothing else in them is special.
struct CONWORDS {
    std::string_view legend;
    std::string_view shortlegend;
    std::string_view termsize;
    std::string_view needsize;
    std::string_view enlarge;
};
// Hands the console its words, before conopen; they must last the run.
// Until then it shows none.
void conwords(const CONWORDS& words);

// The screen. Rows and columns are 0-based; writes are clipped at the last
// column and the last row, never wrapped.
int VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                const uint8_t* cell, uint16_t handle);
int VioWrtCharStrAtt(const char* chars, uint16_t count, uint16_t row, uint16_t col, const uint8_t* attr,
                     uint16_t handle);
int VioSetCurPos(uint16_t row, uint16_t col, uint16_t handle);
int VioGetCurPos(uint16_t* row, uint16_t* col, uint16_t handle);
int VioWrtTTY(const char* chars, uint16_t count, uint16_t handle);

// The keyboard.
int KbdGetStatus(KBDSTATUS* status, uint16_t handle);
int KbdSetStatus(const KBDSTATUS* status, uint16_t handle);
// Waits for a key and returns 0 with it; it never returns without one. A
// read that can no longer succeed ends the run inside the platform: when the
// terminal is gone, the run ends as on a hang-up, with the terminal given
// back; when the scripted console of the tests has used up its keys, it
// throws. On a terminal, keys are read only between conopen and conclose; a
// read outside them is the program's own fault and aborts it.
int KbdCharIn(KEYINFO* key, uint16_t wait, uint16_t handle);

// Signals: only "ignore" is offered, for the break keys.
int DosSetSigHandler(void (*handler)(), void (**prev)(), uint16_t* prevaction, uint16_t action,
                     uint16_t signal);

// Files. The record file is created by name in the current directory
// (DosOpen) or delivered into a spool folder (DosOpenSpool, DosDeliver); in
// either case it is written with DosWrite, DosNewSize and DosResetBuffer,
// checked with DosQueryPlace and closed with DosClose once stored.
int DosOpen(const char* name, HFILE* handle, uint16_t* action, uint32_t size, uint16_t attribute,
            uint16_t flags, uint16_t mode, uint32_t reserved);
int DosWrite(HFILE handle, const void* buf, uint32_t count, uint32_t* written);
int DosNewSize(HFILE handle, uint32_t size);  // sets the size; writing goes on at its end
int DosResetBuffer(HFILE handle);             // flushes the file to the disk
// The file DosOpen or DosOpenSpool created is closed once it holds what it
// was made for (the record, stored): from then on it is kept, whatever ends
// the run.
int DosClose(HFILE handle);

// What stands at `name` where DosOpen could not create it.
constexpr int EXISTING_NONE = 0;    // no plain file
constexpr int EXISTING_EMPTY = 1;   // an empty file that no run holds
constexpr int EXISTING_INUSE = 2;   // a file another run holds locked
constexpr int EXISTING_FILLED = 3;  // a file with something in it
int DosQueryExisting(const char* name);

// A spool folder, which takes records as a mail folder takes mail: `dir`
// holds tmp/, where a record is written, and new/, where it is moved once
// whole (and cur/, which is the bureau's). Any number of runs, on any number
// of hosts, share one spool.
//
// DosOpenSpool creates dir/tmp/NAME new and locked, as DosOpen creates its
// file, under a NAME that no other run draws (the time, the process, the
// host and random bytes, ending in ".sub"), with mode 0640 whatever the
// umask and the group of dir/tmp. Before that it removes what runs killed
// outright left in tmp/: files older than 36 hours whose lock it can take
// itself, a bounded number each start. It creates no folder. On failure
// *part is the part of the spool that failed: "tmp/" or "new/" when that
// folder is missing, else "".
int DosOpenSpool(const char* dir, HFILE* handle, const char** part);
// Moves the spool's file, written and flushed, into dir/new/ under a name
// that no file there has (never replacing one) and flushes new/. Called
// again after a failure, it goes on from the step that failed; a file that
// stands in new/ is never written again.
int DosDeliver(HFILE handle);

// Where the file created by DosOpen or DosOpenSpool stands: its name (in
// the spool, new/NAME once delivered) still leads to it, with a link count
// above 0; or its name leads nowhere and its folder is there; or the name
// is another file's; or the folder is gone. Another result: the errno
// value of a check that could not be made.
constexpr int PLACE_KEPT = 0;
constexpr int PLACE_REMOVED = -1;
constexpr int PLACE_OTHER = -2;
constexpr int PLACE_NOFOLDER = -3;
int DosQueryPlace(HFILE handle);

// Gives up the file DosOpen or DosOpenSpool created, before its record is
// stored: it is emptied through its handle (so that no copy of the answers
// stays where it was moved to) and removed where its name still leads to
// that same file (device and inode), and no other; the handle stays open
// until DosClose. A run that ends before its record is stored does this.
// Async-signal-safe; does nothing the second time.
void dropunstored();

// Keeps the memory of the run, which holds the answers, out of core files
// and away from debuggers of the same user: no core file is written, and
// the process is not dumpable. The errno value when that cannot be set.
int DosHideMemory();
