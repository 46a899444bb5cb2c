// The key table: the legend made from it is the legend the form has always
// shown, and the manual page and the README name every key in it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/keyhelp.h"
#include "tests/casetable.h"

namespace {

TEST(KeyHelp, LegendsAreTheFormsOwn)
{
    EXPECT_EQ(KEYLEGEND,
              "Tab/Enter next field  Shift-Tab previous field  PgDn next page  PgUp previous page  "
              "Ctrl-J for Ctrl-Enter");
    EXPECT_EQ(KEYLEGEND_SHORT,
              "Tab/Enter:next field S-Tab:previous PgDn:next page PgUp:prev page ^J:Ctrl-Enter");
}

// Every key the table names: its keys column cut at commas, spaces and
// parentheses ("PgDn, Ctrl-Enter (Ctrl-J)" names three).
std::vector<std::string> tablekeys()
{
    std::vector<std::string> keys;
    for (const KEYHELP& row : KEYHELPS) {
        std::string key;
        for (const char c : std::string(row.keys) + ' ') {
            if (c == ',' || c == ' ' || c == '(' || c == ')') {
                if (!key.empty())
                    keys.push_back(key);
                key.clear();
            } else {
                key += c;
            }
        }
    }
    return keys;
}

// The part of a document from the line that starts with head up to the
// next line that starts with next (or its end); empty when head is missing.
std::string section(const std::string& file, std::string_view head, std::string_view next)
{
    std::ifstream in(std::string(TALVEX_SOURCE_DIR) + "/" + file);
    std::string text, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (inside && line.starts_with(next))
            break;
        inside = inside || line == head;
        if (inside)
            text += line + '\n';
    }
    return text;
}

// Whether text names key as a word of its own: "Enter" is not named by
// "Ctrl-Enter", nor "Del" by "Delete".
bool names(const std::string& text, const std::string& key)
{
    const auto partofkey = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
    };
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t end = at + key.size();
        if ((at == 0 || !partofkey(text[at - 1])) && (end == text.size() || !partofkey(text[end])))
            return true;
    }
    return false;
}

// The manual writes a hyphen as \- where it is a minus; both stand for it.
std::string unescaped(std::string roff)
{
    for (size_t at = roff.find("\\-"); at != std::string::npos; at = roff.find("\\-", at))
        roff.erase(at, 1);
    return roff;
}

TEST(KeyHelp, DocumentsNameEveryKey)
{
    const struct {
        const char* name;
        std::string text;
    } documents[] = {
        {"README.md, ## Keys", section("README.md", "## Keys", "## ")},
        {"doc/talvex.1, KEYS", unescaped(section("doc/talvex.1", ".SH KEYS", ".SH "))},
    };
    const std::vector<std::string> keys = tablekeys();
    ASSERT_FALSE(keys.empty());
    forcases(documents, [&](const auto& doc) {
        ASSERT_FALSE(doc.text.empty()) << doc.name << " not found";
        for (const std::string& key : keys)
            EXPECT_TRUE(names(doc.text, key)) << doc.name << " does not name " << key;
    });
}

}  // namespace
