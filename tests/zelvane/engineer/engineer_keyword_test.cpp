// The engineer keyword setting: the default until changed, compared in full and with case, kept as a
// salted hash in a file only its owner may read.
#include "zelvane/engineer/engineer_keyword.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "support/temp_dir.h"
#include "zelvane/engineer/sha256.h"

namespace zelvane {
namespace {

// Each byte gives two digits, high half first, so 0x0f becomes "0f" with its zero kept and a
// 32-byte digest becomes 64 characters, lower case like the expected texts.
std::string Hex(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The last message is 56 bytes long: with the closing 0x80 byte and the 8-byte length it comes to
// 65, one more than a 64-byte block holds, so the padding has to run into a second block.
TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding.
    EXPECT_EQ(Hex(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

class EngineerKeywordTest : public ::testing::Test {
  protected:
    // Declared before `keyword`, which takes its path, so the directory is there first and goes
    // last. gtest builds the fixture anew for each test, so no keyword carries over from one to
    // the next.
    testing_support::TempDir dir;
    EngineerKeyword keyword{dir.path()};
};

struct KeywordCase {
    const char* name;
    const char* typed;
    bool accepted;
};

// Sets no keyword before the check, so the default applies in each case.
class DefaultKeywordTest : public EngineerKeywordTest, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(DefaultKeywordTest, ComparedInFullAndWithCase) {
    EXPECT_EQ(keyword.Matches(GetParam().typed), GetParam().accepted);
}

// Each refused entry differs from the default in one respect: case, length or a trailing blank.
// The name becomes the end of the test's name, so it must be unique and hold no blanks or signs.
INSTANTIATE_TEST_SUITE_P(Typed, DefaultKeywordTest,
                         ::testing::Values(KeywordCase{"Default", "GARNETWILDOX", true},
                                           KeywordCase{"OneLetterLower", "GARNETWiLDOX", false},
                                           KeywordCase{"AllLower", "garnetwildox", false},
                                           KeywordCase{"Shorter", "GARNETWILDO", false},
                                           KeywordCase{"Longer", "GARNETWILDOXX", false},
                                           KeywordCase{"TrailingBlank", "GARNETWILDOX ", false},
                                           KeywordCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineerKeywordTest, TheFileIsTheOwnersAloneAndHoldsNoText) {
    // The first check is what creates the file; nothing has called Change here.
    EXPECT_TRUE(keyword.Matches(kDefaultEngineerKeyword));
    ASSERT_TRUE(dir.Exists(kEngineerKeywordFile));
    struct stat info {};
    ASSERT_EQ(::stat(keyword.path().c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string content = dir.Read(kEngineerKeywordFile);
    EXPECT_EQ(content.find("GARNETWILDOX"), std::string::npos);
    // rfind with position 0 tests only the start of the text, so this means "begins with".
    EXPECT_EQ(content.rfind("$argon2id$", 0), 0u) << content;
    // The stored form stays: a second check reads it and agrees.
    EXPECT_TRUE(EngineerKeyword(dir.path()).Matches("GARNETWILDOX"));
    // Equal content shows that a successful check of the present form does not salt and write it
    // again.
    EXPECT_EQ(dir.Read(kEngineerKeywordFile), content);
}

// A keyword file of the earlier form (salted SHA-256 rounds) still opens the engineer menu, and is
// rewritten in the present form when it matches; a wrong keyword leaves it as it was.
TEST_F(EngineerKeywordTest, AnEarlierFormIsTakenAndRewrittenWhenItMatches) {
    const std::string salt = "00112233445566778899aabbccddeeff";
    // The earlier form is one line of three fields parted by blanks: the scheme, the salt in hex
    // and the hash made from that salt and the keyword.
    const std::string earlier = "sha256x1024 " + salt + " " + EngineerKeywordHash(salt, "Quartz-7") + "\n";
    dir.Write(kEngineerKeywordFile, earlier);
    EXPECT_FALSE(keyword.Matches("quartz-7"));
    EXPECT_FALSE(keyword.Matches(kDefaultEngineerKeyword));
    EXPECT_EQ(dir.Read(kEngineerKeywordFile), earlier);
    EXPECT_TRUE(keyword.Matches("Quartz-7"));
    const std::string now = dir.Read(kEngineerKeywordFile);
    EXPECT_EQ(now.rfind("$argon2id$", 0), 0u) << now;
    EXPECT_TRUE(keyword.Matches("Quartz-7"));
    EXPECT_FALSE(keyword.Matches("Quartz-8"));
    // The rewrite happens once: neither the match nor the mismatch after it touches the file.
    EXPECT_EQ(dir.Read(kEngineerKeywordFile), now);
}

TEST_F(EngineerKeywordTest, TwoSettingsOfTheSameKeywordAreSaltedApart) {
    testing_support::TempDir other;
    EXPECT_TRUE(keyword.Change("Quartz-7"));
    EXPECT_TRUE(EngineerKeyword(other.path()).Change("Quartz-7"));
    EXPECT_NE(dir.Read(kEngineerKeywordFile), other.Read(kEngineerKeywordFile));
}

TEST_F(EngineerKeywordTest, AChangedKeywordReplacesTheDefault) {
    EXPECT_TRUE(keyword.Change("Quartz-7"));
    EXPECT_TRUE(keyword.Matches("Quartz-7"));
    EXPECT_FALSE(keyword.Matches("quartz-7"));
    EXPECT_FALSE(keyword.Matches(kDefaultEngineerKeyword));
    // An empty keyword is refused and the one set before stays in force.
    EXPECT_FALSE(keyword.Change(""));
    EXPECT_TRUE(keyword.Matches("Quartz-7"));
}

TEST_F(EngineerKeywordTest, AFileOpenToOthersIsClosedAgain) {
    ASSERT_TRUE(keyword.Change("Quartz-7"));
    ASSERT_EQ(::chmod(keyword.path().c_str(), 0644), 0);
    // The check itself puts the permissions right; no new Change is needed.
    EXPECT_TRUE(keyword.Matches("Quartz-7"));
    struct stat info {};
    ASSERT_EQ(::stat(keyword.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(EngineerKeywordTest, AnUnreadableSettingFallsBackToTheDefault) {
    for (const char* content : {"", "GARNETWILDOX\n", "sha256x1024 zz 00\n", "md5 00112233 44556677\n"}) {
        dir.Write(kEngineerKeywordFile, content);
        EXPECT_FALSE(keyword.Matches("GARNETWILDOX ")) << content;
        // Written again so that the second check meets the same content, whatever the first one
        // did to the file.
        dir.Write(kEngineerKeywordFile, content);
        EXPECT_TRUE(keyword.Matches("GARNETWILDOX")) << content;
    }
}

TEST_F(EngineerKeywordTest, TheProgramOptionTakesTheFirstLineOfItsInput) {
    // The line ends in CR LF; the match below holds only if both are taken off and the second line
    // is left unread.
    std::istringstream input("Quartz-7\r\nignored\n");
    std::ostringstream errors;
    EXPECT_EQ(ChangeEngineerKeywordFromInput(input, dir.path(), errors), 0);
    EXPECT_EQ(errors.str(), "zelvane: the engineer keyword is changed in " + dir.File("EngineerKeyword") + "\n");
    EXPECT_TRUE(keyword.Matches("Quartz-7"));

    std::istringstream empty("");
    EXPECT_EQ(ChangeEngineerKeywordFromInput(empty, dir.path(), errors), 1);
    // `errors` still holds the message of the first call, so the text is searched for and not
    // compared whole.
    EXPECT_NE(errors.str().find("nothing changed"), std::string::npos);
    EXPECT_TRUE(keyword.Matches("Quartz-7"));

    std::istringstream good("Quartz-8\n");
    // A directory that does not exist makes the change fail with 1, and the keyword in `dir` is
    // not affected.
    EXPECT_EQ(ChangeEngineerKeywordFromInput(good, dir.path() + "/missing", errors), 1);
    EXPECT_TRUE(keyword.Matches("Quartz-7"));
}

}  // namespace
}  // namespace zelvane
