// Creating the record file and storing the record in it: by name in the
// current directory, or delivered into a spool folder; plain or sealed.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/record.h"
#include "app/seal.h"

namespace {

constexpr char CANTCREATE[] = "Could not create file, make sure TALVEX.SUB does not already exist";

// The step of storing that failed, and its code: an errno value, or for a
// check a PLACE_ code of DosQueryPlace.
enum class STEP { NONE, SEAL, CREATE, WRITE, MOVE, CHECK };
struct FAILURE {
    STEP step = STEP::NONE;
    int code = 0;
};

// How the screen names the record file, at the start of a sentence and
// inside one. A spool file's own name is too long for a line, and means
// nothing to the reader at the form.
struct LABEL {
    const char* first;
    const char* within;
};

LABEL label()
{
    if (delivery.spool != nullptr)
        return {"The spool's record file", "the spool's record file"};
    return {RECORD_FILE, RECORD_FILE};
}

// A text on the screen, from the first column of the row on.
void showline(uint16_t row, const char* s, uint8_t attr)
{
    VioWrtCharStrAtt(s, static_cast<uint16_t>(std::strlen(s)), row, 0, &attr, 0);
}

void describe(char* line, size_t size, FAILURE f)
{
    const LABEL l = label();
    static const char* const verbs[] = {"store", "seal", "create", "write", "move", "check"};
    if (f.step == STEP::SEAL)
        std::snprintf(line, size, "Could not seal the record");
    else if (f.step == STEP::CHECK && f.code == PLACE_REMOVED)
        std::snprintf(line, size, "%s was removed while the form was open", l.first);
    else if (f.step == STEP::CHECK && f.code == PLACE_OTHER)
        std::snprintf(line, size, "%s is now another file; move it away, then press a key", l.first);
    else if (f.step == STEP::CHECK && f.code == PLACE_NOFOLDER)
        std::snprintf(line, size, "The folder of %s is gone; put it back, then press a key", l.within);
    else
        std::snprintf(line, size, "Could not %s %s: %s", verbs[static_cast<int>(f.step)], l.within,
                      std::strerror(f.code));
}

// The failure on a cleared screen, with the cursor after the request for a key.
void showfailure(FAILURE f)
{
    clearscreen();
    char line[SCREEN_COLS + 1];
    describe(line, sizeof line, f);
    showline(0, line, 0x07);
    showline(1, "Your answers are kept.", 0x07);
    static const char again[] = "Press any key to try again";
    showline(3, again, 0x0A);
    VioSetCurPos(3, sizeof again - 1, 0);
}

void waitkey()
{
    KEYINFO key;
    KbdCharIn(&key, KBD_WAIT, 0);
}

// Writes the whole text from the file's current position and flushes it to
// the disk. The result is 0 or the code of the first step that failed.
int writeall(HFILE file, const char* text, size_t len)
{
    size_t done = 0;
    while (done < len) {
        uint32_t n = 0;
        if (int err = DosWrite(file, text + done, static_cast<uint32_t>(len - done), &n))
            return err;
        if (n == 0)
            return EIO;  // no progress and no reason: never loop on it
        done += n;
    }
    return DosResetBuffer(file);
}

// The record file created new, where delivery says; *part is the part of
// the spool that failed.
int create(HFILE* file, const char** part)
{
    *part = "";
    if (delivery.spool != nullptr)
        return DosOpenSpool(delivery.spool, file, part);
    uint16_t action = 0;
    return DosOpen(RECORD_FILE, file, &action, 0, 0, FILE_CREATE_NEW, OPEN_DENY_WRITE | OPEN_READ_WRITE, 0);
}

// The line for standard error that says why the file could not be created.
void whynotcreated(char* out, size_t size, int err, const char* part)
{
    const int existing =
        err == EEXIST && delivery.spool == nullptr ? DosQueryExisting(RECORD_FILE) : EXISTING_NONE;
    if (delivery.spool != nullptr)
        std::snprintf(out, size, "talvex: cannot create a record file in the spool %s: %s%s%s\n",
                      delivery.spool, part, *part != '\0' ? ": " : "", std::strerror(err));
    else if (existing == EXISTING_EMPTY)
        std::snprintf(
            out, size,
            "talvex: %s is empty: a run ended before its answers were stored; remove it to start again\n",
            RECORD_FILE);
    else if (existing == EXISTING_INUSE || err == EWOULDBLOCK)
        std::snprintf(out, size, "talvex: %s is in use by another run of talvex\n", RECORD_FILE);
    else if (existing == EXISTING_FILLED)
        std::snprintf(out, size, "talvex: %s holds a stored record; send or move it before starting again\n",
                      RECORD_FILE);
    else
        std::snprintf(out, size, "talvex: cannot create %s: %s\n", RECORD_FILE, std::strerror(err));
}

// A record on its way to being stored: the file (-1 once given up), and
// whether the text is in it, written in full and flushed.
struct STORING {
    HFILE& file;
    const char* text;
    size_t len;
    bool written;
};

// Before a try again: a file that is no longer at its name is given up and
// created anew, with the same care as the first time; a name that another
// file holds, or a folder that is gone, is left as it is.
FAILURE makeready(STORING& s)
{
    if (s.file >= 0) {
        const int place = DosQueryPlace(s.file);
        if (place != PLACE_REMOVED)
            return place == PLACE_KEPT ? FAILURE{} : FAILURE{STEP::CHECK, place};
        dropunstored();
        DosClose(s.file);
        s.file = -1;
    }
    const char* part = nullptr;
    const int err = create(&s.file, &part);
    if (err != 0) {
        s.file = -1;
        return err == EEXIST ? FAILURE{STEP::CHECK, PLACE_OTHER} : FAILURE{STEP::CREATE, err};
    }
    s.written = false;
    return {};
}

// One try at storing the text. A file that stands in the spool's new/ is
// never written again: it is whole, and a reader may hold it.
FAILURE tryonce(STORING& s, bool again)
{
    if (again) {
        if (const FAILURE f = makeready(s); f.step != STEP::NONE)
            return f;
    }
    if (!s.written) {
        int err = again ? DosNewSize(s.file, 0) : 0;
        if (err == 0)
            err = writeall(s.file, s.text, s.len);
        if (err != 0)
            return {STEP::WRITE, err};
        s.written = true;
    }
    // Only a file still at its name in tmp/ is moved into new/.
    int place = DosQueryPlace(s.file);
    if (place == PLACE_KEPT && delivery.spool != nullptr) {
        if (const int err = DosDeliver(s.file))
            return {STEP::MOVE, err};
        place = DosQueryPlace(s.file);
    }
    return place == PLACE_KEPT ? FAILURE{} : FAILURE{STEP::CHECK, place};
}

}  // namespace

int createrecord(HFILE* file)
{
    const char* part = nullptr;
    const int err = create(file, &part);
    if (err == 0)
        return 0;
    char msg[sizeof CANTCREATE + 2];
    std::snprintf(msg, sizeof msg, "%s\r\n", CANTCREATE);
    VioWrtTTY(msg, static_cast<uint16_t>(sizeof msg - 1), 0);
    // The terminal's own screen comes back when the program ends; the shell
    // should still show why nothing was asked, and what to do about it.
    std::snprintf(msg, sizeof msg, "%s\n", CANTCREATE);
    conlater(msg);
    char why[PATH_MAX + 160];
    whynotcreated(why, sizeof why, err, part);
    conlater(why);
    return err;
}

// Only a record that is written in full, flushed, and found at its name
// counts as stored. Until then every answer stays in memory: the user is
// told what failed, and each key tries again.
void storerecord(HFILE& file, const char* text, size_t len)
{
    STORING s{file, text, len, false};
    FAILURE f = tryonce(s, false);
    while (f.step != STEP::NONE) {
        showfailure(f);
        waitkey();
        f = tryonce(s, true);
    }
    // The record is on the disk and at its name, and closing the file tells
    // that it is to be kept. A close that fails after that has lost nothing,
    // and the handle is gone either way (closing it again could close
    // another file), so its result does not make the record any less stored.
    DosClose(file);
}

void keeprecord(HFILE& file, char* text, size_t len)
{
    if (!delivery.seal.set) {
        storerecord(file, text, len);
        wipe(text, OUTPUT_MAX);
        return;
    }
    unsigned char sealed[OUTPUT_MAX + SEAL_OVERHEAD];
    size_t n = 0;
    while ((n = sealrecord(delivery.seal, text, len, sealed)) == 0) {
        showfailure({STEP::SEAL, 0});
        waitkey();
    }
    wipe(text, OUTPUT_MAX);
    storerecord(file, static_cast<const char*>(static_cast<const void*>(sealed)), n);
    wipe(sealed, sizeof sealed);
}
