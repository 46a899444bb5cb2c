// talvex-read --into: records imported exactly once, whatever overlaps,
// copies, kills or other imports at the same time, and --done.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pgserver.h"
#include "tests/readerrun.h"

namespace fs = std::filesystem;

namespace {

// The rows of a query on a SQLite file, each row's columns joined by '|'.
std::vector<std::string> query(const fs::path& db, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed as
        // well. Opening read-only means that a missing database gives an error row and is not
        // created by the look at it.
        sqlite3_close(h);
        return {"(cannot open)"};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        rows.emplace_back(std::string("(error) ") + sqlite3_errmsg(h));
    // After a failed prepare st is still null: the loop is passed over, finalizing null does
    // nothing, and the error text is the one row returned.
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const auto* text = sqlite3_column_text(st, c);
            // A NULL column gives the word NULL and an empty text gives nothing, so the expected
            // rows tell the two apart.
            row += (c > 0 ? "|" : "") +
                   std::string(text == nullptr ? "NULL"
                                               : static_cast<const char*>(static_cast<const void*>(text)));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rows;
}

std::string summary(size_t records, size_t damaged, size_t duplicates, size_t stored)
{
    // The counts of the older form and of warnings are fixed at 0, so a run that reports either
    // does not match.
    return "talvex-read: " + std::to_string(records) + " records, " + std::to_string(damaged) +
           " damaged, 0 older form, " + std::to_string(duplicates) + " duplicates, " +
           std::to_string(stored) + " already stored, 0 warnings\n";
}

class ReaderInto : public ReaderInAnEmptyFolder {
protected:
    // n record files in the folder in/, each of its own answers; their ids.
    std::set<std::string> records(int n, const std::string& folder = "in")
    {
        fs::create_directories(dir / folder);
        std::set<std::string> ids;
        // The last names differ, so the files' bytes differ and with them their ids: the set
        // returned has n members.
        for (int i = 0; i < n; ++i) {
            const std::string name = folder + "/" + std::to_string(i) + ".sub";
            record(name, {{SLOT_LASTNAME, "Name" + std::to_string(i)}});
            ids.insert(sha256hex(contents(dir / name)));
        }
        return ids;
    }

    std::set<std::string> storedids() const
    {
        // A set hides an id that came back twice; tests that must rule this out compare rowcount()
        // as well.
        const std::vector<std::string> rows = query(dir / "bureau.db", "SELECT id FROM subscribers");
        return {rows.begin(), rows.end()};
    }

    size_t rowcount() const
    {
        // An error row such as "(cannot open)" is no number: stoul throws on it and the test fails
        // there.
        return std::stoul(query(dir / "bureau.db", "SELECT count(*) FROM subscribers")[0]);
    }
};

TEST_F(ReaderInto, OverlappingRunsAndCopiesStoreEachRecordOnce)
{
    record("a.sub", {{SLOT_LASTNAME, "A"}});
    record("b.sub", {{SLOT_LASTNAME, "B"}});
    record("c.sub", {{SLOT_LASTNAME, "C"}});
    fs::create_directory(dir / "elsewhere");
    // The same bytes under another name have the same hash, hence the same id.
    fs::copy_file(dir / "a.sub", dir / "elsewhere/a-again.sub");

    RUN r = run({"--into=bureau.db", "a.sub", "b.sub"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, summary(2, 0, 0, 0));
    // The same database, now named with the sqlite: prefix. Of the five files met, b.sub is
    // already stored, c.sub is new, and a-again.sub has the bytes of the stored a.sub. Then a.sub
    // by its full path and c.sub once more repeat files of this run. That makes 3 records, 2
    // duplicates and 2 already stored: a file repeated within the run counts as a duplicate, not
    // as stored.
    r = run({"--into=sqlite:bureau.db", "b.sub", "c.sub", "elsewhere", (dir / "a.sub").string(), "c.sub"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, summary(3, 0, 2, 2));
    // A keeps the file name of its first import, though the second run met its copy first. The bar
    // at the end of each row is followed by an empty hosts, not by NULL.
    EXPECT_EQ(
        query(dir / "bureau.db",
              "SELECT file, last_name, card_number, host_mask, hosts FROM subscribers ORDER BY last_name"),
        (std::vector<std::string>{"a.sub|A|************1111|0|", "b.sub|B|************1111|0|",
                                  "c.sub|C|************1111|0|"}));
    EXPECT_EQ(storedids(),
              (std::set<std::string>{sha256hex(contents(dir / "a.sub")), sha256hex(contents(dir / "b.sub")),
                                     sha256hex(contents(dir / "c.sub"))}));
    // The mode must be exactly 0600: a bit for the group or for others fails the test, and so does
    // a missing one of the owner's.
    EXPECT_EQ(fs::status(dir / "bureau.db").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ReaderInto, TheTableHasTheCsvColumnsThenWhenReceivedAndImported)
{
    // The first two boxes set bits 0 and 1 of the mask, 1 + 2 = 3, which is the value looked for
    // below.
    record("a.sub", {{SLOT_HOSTBOX, "X"}, {SLOT_HOSTBOX + 1, "X"}});
    ASSERT_EQ(run({"--into=bureau.db", "-q", "a.sub"}).status, 0);
    std::string columns;
    for (const std::string& c :
         query(dir / "bureau.db", "SELECT name, type, pk FROM pragma_table_info('subscribers')"))
        columns += c + "\n";
    std::string want;
    const std::string csv = run({"a.sub", "-q"}).out;
    // The header row ends in CR LF; cutting at the CR keeps it out of the last column's name.
    std::istringstream header(csv.substr(0, csv.find('\r')));
    // The expected columns are built from the CSV header itself, so a column added to only one of
    // the two outputs fails here. The last number is the place in the primary key: 1 for id, 0 for
    // the others.
    for (std::string name; std::getline(header, name, ',');)
        want += name + (name.ends_with("_mask") ? "|INTEGER|0\n" : name == "id" ? "|TEXT|1\n" : "|TEXT|0\n");
    EXPECT_EQ(columns, want + "received|TEXT|0\nimported|TEXT|0\n");
    const std::vector<std::string> row = query(
        dir / "bureau.db", "SELECT host_mask, typeof(host_mask), hosts, received, imported FROM subscribers");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_TRUE(row[0].starts_with("3|integer|Mainframe;AS/400|20")) << row[0];
    // What follows the hosts is two times of 20 characters with a bar between them, 41 in all. A
    // NULL or a fraction of a second would change the length.
    EXPECT_EQ(row[0].size(), std::string("3|integer|Mainframe;AS/400|").size() +
                                 2 * std::string("YYYY-MM-DDTHH:MM:SSZ").size() + 1)
        << row[0];
}

TEST_F(ReaderInto, ADatabaseOfAnotherVersionIsRefusedAndLeftAlone)
{
    record("a.sub", {});
    ASSERT_EQ(run({"--into=bureau.db", "-q", "a.sub"}).status, 0);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "bureau.db").c_str(), &h), SQLITE_OK);
    // The first run made the database with the reader's own version; 7 must be one that it does
    // not know.
    ASSERT_EQ(sqlite3_exec(h, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    record("b.sub", {{SLOT_LASTNAME, "B"}});
    // b.sub is a new record, so an import that went ahead in spite of the version would raise the
    // row count to 2.
    const RUN r = run({"--into=bureau.db", "b.sub"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("version"), std::string::npos) << r.err;
    EXPECT_EQ(rowcount(), 1u);
    EXPECT_EQ(query(dir / "bureau.db", "PRAGMA user_version"), std::vector<std::string>{"7"});
}

TEST_F(ReaderInto, TwoImportsAtOnceStoreEveryRecordOnce)
{
    const std::set<std::string> ids = records(2500);
    const std::string err1 = (dir / "err1").string(), err2 = (dir / "err2").string();
    // Both are started before either is waited for, and there is no database yet, so they may also
    // meet while creating it. Each has an error file of its own, because start() empties the file
    // it is given.
    const pid_t one = start({"--into=bureau.db", "--jobs=2", "in"}, "/dev/null", "/dev/null", err1);
    const pid_t two = start({"--into=bureau.db", "--jobs=2", "in"}, "/dev/null", "/dev/null", err2);
    int s1 = -1, s2 = -1;
    waitpid(one, &s1, 0);
    waitpid(two, &s2, 0);
    // This is the raw status from waitpid: 0 means a normal exit with status 0, and a death by
    // signal gives another value.
    EXPECT_EQ(s1, 0) << contents(err1);
    EXPECT_EQ(s2, 0) << contents(err2);
    // Equal sets show that no record is missing or foreign; the row count then shows that none is
    // in twice.
    EXPECT_EQ(storedids(), ids);
    EXPECT_EQ(rowcount(), ids.size());
}

TEST_F(ReaderInto, DoneMovesWhatIsStoredAndLeavesTheDamaged)
{
    records(3, "in/week");
    store(dir / "in/week/bad.sub", "damaged\r\n");
    // A crash between the commit and the moves: the rows are in, the files
    // still where they were.
    ASSERT_EQ(run({"--into=bureau.db", "-q", "in"}).status, 1);
    // The three good files count as already stored and must be moved all the same. Only the path
    // below the named folder is kept: in/week/0.sub becomes imported/week/0.sub.
    const RUN r = run({"--into=bureau.db", "--done=imported", "in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "in/week/bad.sub:1:1: the record does not begin with the marker \"**@@KOR DATA@@**\"\n" +
                         summary(3, 1, 0, 3));
    for (const char* f : {"0.sub", "1.sub", "2.sub"}) {
        EXPECT_TRUE(fs::exists(dir / "imported/week" / f)) << f;
        EXPECT_FALSE(fs::exists(dir / "in/week" / f)) << f;
    }
    EXPECT_TRUE(fs::exists(dir / "in/week/bad.sub"));
    EXPECT_EQ(rowcount(), 3u);
}

// SIGKILL at instants spread over an import, from a fixed seed; each time
// the run again must complete the import: every record once, every file
// moved.
TEST_F(ReaderInto, AKilledImportIsCompletedByTheNextRun)
{
    const std::set<std::string> ids = records(2500);
    fs::create_directory(dir / "master");
    // The timed import moves the files out of in/, so each round needs these copies to start from.
    for (const auto& e : fs::directory_iterator(dir / "in"))
        fs::copy_file(e.path(), dir / "master" / e.path().filename());
    const std::vector<std::string> args{"--into=bureau.db", "--done=imported", "-q", "in"};

    // How long an import takes here, to spread the instants over it.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run(args).status, 0);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

    const unsigned seed = 20261224;
    std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same instants every run
    // Both ends are included: a kill may fall before the program has done anything or when it is
    // about finished.
    std::uniform_int_distribution<long> instant(0, whole.count());
    for (int round = 0; round < 20; ++round) {
        const long at = instant(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", killed after " +
                     std::to_string(at) + " us");
        fs::remove_all(dir / "in");
        fs::remove_all(dir / "imported");
        fs::remove(dir / "bureau.db");
        // SQLite's side files belong to the database just removed; left behind by a killed run,
        // they could be taken for part of the new one.
        fs::remove(dir / "bureau.db-wal");
        fs::remove(dir / "bureau.db-shm");
        fs::copy(dir / "master", dir / "in");
        const pid_t pid = start(args, "/dev/null", "/dev/null", (dir / "stderr").string());
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        // If the program has already ended, its process id stays reserved until it is waited for,
        // so the signal cannot reach another process.
        kill(pid, SIGKILL);
        // The killed process must be gone before the next run starts, or the two would overlap.
        waitpid(pid, nullptr, 0);
        const RUN again = run(args);
        ASSERT_EQ(again.status, 0) << again.err;
        ASSERT_EQ(storedids(), ids);
        ASSERT_EQ(rowcount(), ids.size());
        ASSERT_TRUE(fs::is_empty(dir / "in"));
        // The files lay directly in in/, so they land directly in imported/ and counting one level
        // is enough. Fewer than 2500 would mean a file lost between the kill and the second run.
        ASSERT_EQ(static_cast<size_t>(
                      std::distance(fs::directory_iterator(dir / "imported"), fs::directory_iterator())),
                  ids.size());
    }
}

TEST_F(ReaderInto, PostgresqlStoresEachRecordOnceAndMovesTheFiles)
{
    const char* ci = std::getenv("CI");
    // Without root the test is skipped, except where CI is "true": there the next check fails it,
    // so that it cannot drop out unnoticed.
    if (geteuid() != 0 && (ci == nullptr || std::string_view(ci) != "true"))
        GTEST_SKIP() << "the PostgreSQL tests run only as root (the server runs as the user postgres)";
    ASSERT_EQ(geteuid(), 0u) << "with CI=true the PostgreSQL tests must run as root";
    PGSERVER server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;

    const std::set<std::string> ids = records(1500, "in/week");
    fs::copy_file(dir / "in/week/7.sub", dir / "in/copy.sub");
    const std::string into = "--into=" + server.uri();
    RUN r = run({into, "in/week/1.sub", "in/week/2.sub"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = run({into, "--done=imported", "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The folder holds 1501 files: 1500 different records, one copy, and among the records the two
    // stored by the run before.
    EXPECT_EQ(r.err, summary(1500, 0, 1, 2));
    std::set<std::string> stored;
    for (const auto& row : server.query("SELECT id FROM subscribers"))
        stored.insert(row[0]);
    EXPECT_EQ(stored, ids);
    // in/copy.sub is read before the files of in/week, so the row bears its name and 7.sub is the
    // duplicate.
    EXPECT_EQ(server.query("SELECT file, host_mask, card_number FROM subscribers WHERE last_name = 'Name7'"),
              (PGROWS{{"in/copy.sub", "0", "************1111"}}));
    // The duplicate 7.sub is moved too, and the emptied folder itself stays.
    EXPECT_TRUE(fs::is_empty(dir / "in/week"));
    EXPECT_TRUE(fs::exists(dir / "imported/copy.sub"));
    EXPECT_TRUE(fs::exists(dir / "imported/week/1499.sub"));

    // A socket folder of the test's own with no server in it: nothing on
    // the machine's own ports is asked.
    r = run(
        {"--into=postgresql://clerk:secret@/bureau?host=" + (dir / "noserver").string(), "-q", "imported"});
    EXPECT_EQ(r.status, 2);
    // The message about the failed connection may quote neither the password nor the user name of
    // the address.
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("clerk"), std::string::npos) << r.err;
}

}  // namespace
