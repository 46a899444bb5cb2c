// talvex-read and sealed record files: the bureau's key pair made with
// --keygen, files sealed to its public key read with --key like any other,
// and sealed files that do not open, cut short or too long, damaged.
#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/seal.h"
#include "model/answers.h"
#include "model/sealformat.h"
#include "reader/readone.h"
#include "reader/readrecord.h"
#include "reader/unseal.h"
#include "tests/readerrun.h"
#include "tests/recordtext.h"

namespace fs = std::filesystem;

namespace {

// Runs talvex-read against files sealed to a fresh key pair and compares its exit status, output
// and messages, mostly whole. The fixture has the reader make the pair, then keeps the public half
// in pub. The helpers seal a record's text with it, and each test stores the result in its own
// folder and reads it back with bureau.key. One test calls readone directly instead, to look into
// the memory it leaves behind. In the runs here status 0 means all was read, 1 that a file was
// damaged, 2 that the run was refused before any file.
constexpr char MAGIC[] = "TVXSEAL1";
constexpr char NOTOPEN[] =
    "sealed: does not open with this key (a wrong key, or the file was changed or cut short)";

// The key in a key file, or all zeros when it is not one.
std::vector<unsigned char> keyin(const fs::path& p)
{
    // The zeros matter to callers: a file that does not parse compares equal to an all-zero
    // vector, which is how the keygen test tells a real secret key from a failed read.
    unsigned char key[SEAL_KEYBYTES] = {};
    if (!keyfromtext(contents(p), key))
        return std::vector<unsigned char>(SEAL_KEYBYTES);
    return {key, key + SEAL_KEYBYTES};
}

// The sealed file of text: the magic, then the sealed box to the key.
std::string sealedto(const std::string& text, const std::vector<unsigned char>& pub)
{
    std::string out(MAGIC);
    // The box is longer than the text by crypto_box_SEALBYTES, 48 bytes: a 32-byte one-time public
    // key and a 16-byte tag, both ahead of the encrypted text. A text of 100 bytes gives a file of
    // 8 + 48 + 100 = 156.
    out.resize(out.size() + text.size() + crypto_box_SEALBYTES);
    auto* box = static_cast<unsigned char*>(static_cast<void*>(out.data() + std::strlen(MAGIC)));
    const auto* in = static_cast<const unsigned char*>(static_cast<const void*>(text.data()));
    // Each call draws a new one-time key, so sealing the same text twice gives different bytes.
    // sealed() relies on this when it tries again.
    if (crypto_box_seal(box, in, text.size(), pub.data()) != 0)
        return "(not sealed)";
    return out;
}

// The ids of a CSV's rows, joined by spaces.
std::string idsof(const std::string& csv)
{
    std::string ids;
    // Starts at the first line feed, which skips the header row, and stops at the last one, which
    // has no row after it. The id is taken as the first 64 characters of a row, the length of a
    // SHA-256 in hex, so no column may hold a line feed.
    for (size_t at = csv.find('\n'); at != std::string::npos && at + 1 < csv.size();
         at = csv.find('\n', at + 1))
        ids += (ids.empty() ? "" : " ") + csv.substr(at + 1, 64);
    return ids;
}

// The text with the folder plain/ in its names as sealed/.
std::string insealed(std::string text)
{
    // The search resumes at the replacement itself. This ends because "sealed/" does not contain
    // "plain/".
    for (size_t at = 0; (at = text.find("plain/", at)) != std::string::npos;)
        text.replace(at, 6, "sealed/");
    return text;
}

// Each test has the bureau's key pair, made by the reader in the test's
// folder: bureau.key and bureau.pub.
class SealedFiles : public ReaderInAnEmptyFolder {
protected:
    void SetUp() override
    {
        // sodium_init returns 1 when the library is already set up, as it is from the second test
        // of a process on, so only a negative value is a failure.
        ASSERT_GE(sodium_init(), 0);
        ReaderInAnEmptyFolder::SetUp();
        const RUN r = run({"--keygen=bureau"});
        ASSERT_EQ(r.status, 0) << r.err;
        pub = keyin(dir / "bureau.pub");
    }

    // The text sealed to the bureau's key, with a NUL byte in it (sealed
    // again until there is one), which must not stop the reading.
    std::string sealed(const std::string& text) const
    {
        std::string s = sealedto(text, pub);
        // Even an empty text leaves 48 random-looking bytes, which lack a NUL about 83 times in
        // 100. With up to 65 sealings, the chance that none has one is about 5 in a million.
        for (int i = 0; i < 64 && s.find('\0') == std::string::npos; ++i)
            s = sealedto(text, pub);
        return s;
    }

    std::vector<unsigned char> pub;
};

TEST_F(SealedFiles, ReadAsTheRecordFilesTheyHoldWithTheIdOfTheSealedBytes)
{
    fs::create_directories(dir / "plain");
    fs::create_directories(dir / "sealed");
    record("plain/a.sub", {{SLOT_LASTNAME, "Smith"}, {SLOT_AMOUNT, "1,500"}});
    record("plain/b.sub", {{SLOT_LASTNAME, "Jones"}, {SLOT_HOSTBOX, "X"}});
    // This card number fails the usual check-digit test (its Luhn sum is 31, not a multiple of
    // 10), so both runs have a warning about c.sub to compare.
    record("plain/c.sub", {{SLOT_LASTNAME, "Brown"}, {SLOT_CARD, "4111111111111112"}});
    store(dir / "sealed/a.sub", sealed(contents(dir / "plain/a.sub")));
    store(dir / "sealed/b.sub", sealed(contents(dir / "plain/b.sub")));
    // As the form seals it.
    SEALKEY key;
    std::string err;
    ASSERT_TRUE(loadsealkey((dir / "bureau.pub").c_str(), key, err)) << err;
    const std::string c = contents(dir / "plain/c.sub");
    std::string formsealed(c.size() + SEAL_OVERHEAD, '\0');
    // The buffer is sized beforehand as text plus SEAL_OVERHEAD, and the returned length must fill
    // it exactly. A shorter result would leave padding that becomes part of the stored file.
    ASSERT_EQ(sealrecord(key, c.data(), c.size(),
                         static_cast<unsigned char*>(static_cast<void*>(formsealed.data()))),
              formsealed.size());
    store(dir / "sealed/c.sub", formsealed);

    const RUN plain = run({"plain"});
    const RUN withkey = run({"--key=bureau.key", "plain"});
    EXPECT_EQ(withkey.out, plain.out) << "a plain file is read as it is with a key too";
    EXPECT_EQ(withkey.err, plain.err);
    const RUN r = run({"--key=bureau.key", "sealed"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Ids are left out here because they are hashes of the stored bytes, which differ between a
    // plain file and its sealed form. The next check compares them on their own, in the order a,
    // b, c.
    EXPECT_EQ(withoutids(r.out), insealed(withoutids(plain.out)));
    EXPECT_EQ(idsof(r.out), sha256hex(contents(dir / "sealed/a.sub")) + " " +
                                sha256hex(contents(dir / "sealed/b.sub")) + " " + sha256hex(formsealed));
    EXPECT_EQ(r.err, insealed(plain.err));  // the same warning for c.sub's card, the same summary

    // Plain and sealed in one run, sealed twice (a copy) and as JSON.
    fs::copy_file(dir / "sealed/a.sub", dir / "copy.sub");
    // Duplicates go by the id of the stored bytes. The copy shares its bytes with sealed/a.sub and
    // is dropped, while plain/a.sub holds the same record in other bytes and stays. That leaves
    // two lines, as JSON has no header line.
    const RUN mixed =
        run({"--key=bureau.key", "--format=json", "-q", "plain/a.sub", "sealed/a.sub", "copy.sub"});
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(std::count(mixed.out.begin(), mixed.out.end(), '\n'), 2) << "the copy is a duplicate";
    EXPECT_NE(mixed.out.find("\"file\":\"sealed/a.sub\",\"last_name\":\"Smith\""), std::string::npos)
        << mixed.out;
}

TEST_F(SealedFiles, ThoseThatDoNotOpenOrHoldNoRecordAreDamaged)
{
    record("r.sub", {{SLOT_LASTNAME, "Smith"}});
    const std::string text = contents(dir / "r.sub");
    const std::string good = sealed(text);
    ASSERT_EQ(run({"--keygen=other"}).status, 0);
    // Changes the lowest bit of one byte in a copy of the good file, so its length stays right and
    // the failure must come from the box's authentication.
    const auto flipped = [&](size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    struct C {
        const char* name;
        std::string bytes;
        std::string key;
        std::string want;  // the file's message after "x.sub"
    };
    // Offsets follow the layout: magic at 0 to 7, one-time key at 8 to 39, tag at 40 to 55, text
    // from 56. So 8 + 47 bytes is one short of an empty box. The last three cases get past the
    // sealing layer and fail as record text: a different magic is read as a plain file, and a NUL
    // after the 16-character marker is reported at column 17.
    const C cases[] = {
        {"without a key", good, "", ": sealed; give --key"},
        {"a wrong key", good, "--key=other.key", std::string(": ") + NOTOPEN},
        {"the public key given", good, "--key=bureau.pub", std::string(": ") + NOTOPEN},
        {"the sender's key flipped", flipped(8), "--key=bureau.key", std::string(": ") + NOTOPEN},
        {"the tag flipped", flipped(8 + 32), "--key=bureau.key", std::string(": ") + NOTOPEN},
        {"the text flipped", flipped(good.size() - 1), "--key=bureau.key", std::string(": ") + NOTOPEN},
        {"a byte short", good.substr(0, good.size() - 1), "--key=bureau.key", std::string(": ") + NOTOPEN},
        {"shorter than a box", good.substr(0, 8 + 47), "--key=bureau.key", std::string(": ") + NOTOPEN},
        {"the magic alone", MAGIC, "--key=bureau.key", std::string(": ") + NOTOPEN},
        {"another magic: not sealed", "TVXSEAL2" + text, "--key=bureau.key",
         ":1:1: the record does not begin with the marker \"**@@KOR DATA@@**\""},
        {"a NUL in what it opens to", sealed(std::string(MARKER) + '\0' + text), "--key=bureau.key",
         ":1:17: a NUL byte"},
        {"the empty file sealed", sealed(""), "--key=bureau.key",
         ":1:1: the file is empty: a run ended before its answers were stored"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        store(dir / "x.sub", c.bytes);
        std::vector<std::string> args{"x.sub", "r.sub"};
        // An empty key stands for no --key option at all, which has its own message. It must not
        // be passed on as an empty argument, which would be one more file name.
        if (!c.key.empty())
            args.insert(args.begin(), c.key);
        const RUN r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "x.sub" + c.want +
                             "\ntalvex-read: 1 records, 1 damaged, 0 older form, 0 duplicates, 0 already "
                             "stored, 0 warnings\n");
        // Two lines are the CSV header and the row of r.sub, which comes after the damaged file
        // and must not be lost with it.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << "the good file is still read";
    }
}

TEST_F(SealedFiles, NoneIsReadPastTheLongestRecordSealed)
{
    // The longest text that opens is read whole, then checked as a record.
    store(dir / "longest.sub", sealed(std::string(MARKER) + std::string(RECORD_FILE_MAX - 16, 'x')));
    store(dir / "longer.sub", sealed(std::string(MARKER) + std::string(RECORD_FILE_MAX - 15, 'x')));
    const RUN r = run({"--key=bureau.key", "--check", "-q", "longest.sub", "longer.sub"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "longest.sub:1:66: the line is longer than 65 characters\n"
                     "longer.sub: sealed: longer than the longest record sealed (" +
                         std::to_string(RECORD_FILE_MAX + SEAL_OVERHEAD) + " bytes)\n");

    // Without end, from a pipe: the reader stops long before a megabyte.
    const size_t sent =
        endless({"--key=bureau.key", "--check", "-q", "-"}, MAGIC + std::string(1 << 20, '\0'));
    EXPECT_LT(sent, 1u << 20);
}

TEST_F(SealedFiles, TheWorkerWipesWhatASealedFileOpenedTo)
{
    record("r.sub", {{SLOT_LASTNAME, "Smith"}, {SLOT_CARD, "4111111111111111"}});
    const std::string text = contents(dir / "r.sub");
    store(dir / "good.sub", sealed(text));
    // The text is cut before sealing, so the box opens and the damage is found in the record. This
    // takes the wipe through the failing path, after secrets are already in memory.
    store(dir / "damaged.sub", sealed(text.substr(0, text.size() - 2)));
    std::string err;
    const SECRETHANDLE key = loadsecretkey((dir / "bureau.key").string(), err);
    ASSERT_TRUE(key) << err;
    OPTIONS opt;
    // The options hold a bare pointer into key, which must therefore outlive the calls to readone.
    opt.secret = key.get();
    opt.card = CARDSHOW::FULL;
    // One workspace serves both files, as it does for a worker that reads several in turn.
    WORKSPACE ws;
    for (const char* name : {"good.sub", "damaged.sub"}) {
        SCOPED_TRACE(name);
        FILERESULT r;
        r.found.path = (dir / name).string();
        readone(opt, ws, r);
        EXPECT_EQ(r.outcome, std::string(name) == "good.sub" ? OUTCOME::GOOD : OUTCOME::DAMAGED)
            << r.messages;
        EXPECT_EQ(std::string(name) == "good.sub", r.text.find("Smith") != std::string::npos) << r.text;
        // Without this, an empty buffer would pass the next check with 0 equal to 0. The buffer
        // has to keep its length and hold nothing but NULs.
        ASSERT_FALSE(ws.opened.empty());
        EXPECT_EQ(std::count(ws.opened.begin(), ws.opened.end(), '\0'), ws.opened.size());
        EXPECT_EQ(ws.rec.joined, "");
        for (const std::string& c : ws.rec.columns)
            EXPECT_EQ(c, "");
        for (const std::string& v : ws.row.values)
            EXPECT_EQ(v, "");
    }
}

// ---- The key pair and the key file.

TEST_F(SealedFiles, KeygenMakesAPairWhateverTheUmask)
{
    // Mask 0 removes no permission bits, so the modes must be right by themselves. Mask 0277 takes
    // away the owner's write bit too: 0600 and 0644 would both come out as 0400 if the mode given
    // at creation were left to stand.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        const mode_t old = umask(mask);
        const RUN r = run({"--keygen=k"});
        // The mask belongs to the whole process, so it is put back before any assertion can leave
        // the test.
        umask(old);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out + r.err, "");
        struct stat st {};
        ASSERT_EQ(stat((dir / "k.key").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_EQ(stat((dir / "k.pub").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        // The public key is the secret key's, and each pair is new.
        const std::vector<unsigned char> secret = keyin(dir / "k.key");
        std::vector<unsigned char> derived(SEAL_KEYBYTES);
        // Computes the X25519 public key from the secret one, so the two files are shown to belong
        // together and not just to be well formed.
        ASSERT_EQ(crypto_scalarmult_base(derived.data(), secret.data()), 0);
        EXPECT_EQ(keyin(dir / "k.pub"), derived);
        EXPECT_NE(secret, keyin(dir / "bureau.key"));
        EXPECT_NE(secret, std::vector<unsigned char>(SEAL_KEYBYTES));
        // The next round uses the same name, and keygen refuses a name that is taken.
        fs::remove(dir / "k.key");
        fs::remove(dir / "k.pub");
    }
}

TEST_F(SealedFiles, KeygenNeverReplacesAFileAndLeavesNoneHalfMade)
{
    const std::string key = contents(dir / "bureau.key");
    const std::string pubtext = contents(dir / "bureau.pub");
    RUN r = run({"--keygen=bureau"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "talvex-read: bureau.key: there already; a key file is never replaced\n");
    EXPECT_EQ(contents(dir / "bureau.key"), key);
    EXPECT_EQ(contents(dir / "bureau.pub"), pubtext);

    // Either file there: neither is made.
    store(dir / "p.pub", "mine\n");
    r = run({"--keygen=p"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "talvex-read: p.pub: there already; a key file is never replaced\n");
    EXPECT_FALSE(fs::exists(dir / "p.key"));
    EXPECT_EQ(contents(dir / "p.pub"), "mine\n");
    store(dir / "s.key", "mine\n");
    EXPECT_EQ(run({"--keygen=s"}).status, 2);
    EXPECT_FALSE(fs::exists(dir / "s.pub"));
    EXPECT_EQ(contents(dir / "s.key"), "mine\n");

    // A link in the key's place is not followed.
    fs::create_symlink("elsewhere", dir / "l.key");
    EXPECT_EQ(run({"--keygen=l"}).status, 2);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / "l.pub"));

    r = run({"--keygen=missing/k"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "talvex-read: missing/k.key: No such file or directory\n");
}

TEST_F(SealedFiles, KeygenGoesAlone)
{
    // Two kinds of misuse: --keygen together with anything else, in either order, and an option
    // whose name is empty. Each must be caught before a key is made, hence the checks for k.key
    // and j.key.
    const std::vector<std::vector<std::string>> usages = {
        {"--keygen=k", "r.sub"}, {"--keygen=k", "--check"},    {"--key=bureau.key", "--keygen=k"},
        {"--keygen=k", "-q"},    {"--keygen=k", "--keygen=j"}, {"--keygen="},
        {"--key=", "r.sub"},
    };
    for (const auto& args : usages) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const RUN r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: talvex-read"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "k.key"));
        EXPECT_FALSE(fs::exists(dir / "j.key"));
    }
}

TEST_F(SealedFiles, AKeyFileThatIsNotOneEndsTheRunBeforeAnyFile)
{
    const std::string key = contents(dir / "bureau.key");
    std::string upper = key;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const char notkey[] = ": not a key file (64 lowercase hex digits and a line feed)";
    struct C {
        const char* name;
        std::string text;  // of bad.key
        std::string want;  // after "talvex-read: bad.key"
    };
    // A good file is 65 bytes, 64 digits and a line feed. The cases break the length, the line end
    // or the digits one at a time; key.substr(1), for example, leaves 63 digits and the line feed.
    const C cases[] = {
        {"empty", "", notkey},
        {"without its line end", key.substr(0, 64), notkey},
        {"a CR LF line end", key.substr(0, 64) + "\r\n", notkey},
        {"a byte more", key + "\n", notkey},
        {"a digit short", key.substr(1), notkey},
        {"upper case", upper, notkey},
        {"not hex", std::string(64, 'g') + "\n", notkey},
    };
    record("r.sub", {});
    store(dir / "s.sub", sealed(contents(dir / "r.sub")));
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        store(dir / "bad.key", c.text);
        // missing.sub would add a message of its own if the reader got as far as the files, so the
        // exact text expected below shows that the key is checked first.
        const RUN r = run({"--key=bad.key", "r.sub", "s.sub", "missing.sub"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "talvex-read: bad.key" + c.want + "\n");
    }
    RUN r = run({"--key=none.key", "r.sub"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "talvex-read: none.key: No such file or directory\n");
    // On Linux a folder can be opened for reading and fails only at the read, so this covers a
    // different error path from the missing file above.
    fs::create_directory(dir / "folder");
    r = run({"--key=folder", "r.sub"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "talvex-read: folder: Is a directory\n");
}

}  // namespace
