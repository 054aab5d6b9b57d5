/*
 * Tests CompareFolders, which lists a source and a destination folder and returns a status table.
 * Row 0 has an empty name, and each later row holds a file name and a code made of bits for time,
 * size and attribute differences. A table with no file rows is empty, with no leading row. An
 * optional FileSystem argument decides how names are looked up and how file facts are read. The
 * same bits are then mapped to copy actions by DecideCopyAction, and StatusTableBuilder's handling
 * of rows beyond its counted room is checked.
 */
#include "TestTree.h"

#include "engine/FileSync.h"

#include <map>

#include <strings.h>

using namespace FileSync;
using namespace platform;

namespace {

// Starts at 1 to skip the leading row with the empty name. A name repeated in the table keeps the
// code of its last row.
std::map<std::string, std::int32_t> codesByName(const FileStatusTable& table) {
    std::map<std::string, std::int32_t> out;
    for (std::size_t i = 1; i < table.size(); ++i)
        out[table[i].name] = table[i].code;
    return out;
}

// The order in which the host lists the files of a folder.
std::vector<std::string> listingOrder(const std::string& folder) {
    std::vector<std::string> out;
    // Folders are left out because they never become rows. The order is whatever the host's
    // iterator yields, with no sorting.
    for (const auto& e : fs::directory_iterator(folder))
        if (!e.is_directory())
            out.push_back(e.path().filename().string());
    return out;
}

// One parameter row: the source is always "12345", at T seconds plus 0.1 s with mode 0644, so only
// the copy's content, time and mode vary.
struct CodeCase {
    const char* what;
    std::string copyContent;
    std::int64_t copySeconds;
    long copyNanos;
    mode_t copyMode;
    std::int32_t expected;
};

class StatusCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(StatusCodes, ComparesOneFileWithItsCopy) {
    const CodeCase& c = GetParam();
    TestTree t;
    // The source has 5 bytes, time 1'000'000'000 s plus 100'000'000 ns, mode 0644. Every case is
    // measured against these facts.
    std::string src = t.file("src/f", "12345", 1'000'000'000, 100'000'000);
    ::chmod(src.c_str(), 0644);
    std::string copy = t.file("dst/f", c.copyContent, c.copySeconds, c.copyNanos);
    ::chmod(copy.c_str(), c.copyMode);

    auto table = CompareFolders(t.path("src"), t.path("dst"));
    ASSERT_TRUE(table);
    // The leading row plus the single row for "f".
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ((*table)[1].name, "f");
    EXPECT_EQ((*table)[1].code, c.expected) << c.what;
}

// The source's whole seconds, so T - 1 and T + 1 put the copy one second away.
constexpr std::int64_t T = 1'000'000'000;

// Codes are sums of the bits 1 (copy older), 2 (copy newer), 4 (other size) and 8 (other mode).
// Times count by whole seconds only: T.9 against T.1 gives 0, while T-1.9 against T.1 gives 1. The
// "newer, size and attributes" case traces as 2 + 4 + 8 = 14.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusCodes,
    ::testing::Values(CodeCase{"equal", "12345", T, 100'000'000, 0644, 0},
                      CodeCase{"same second, other fraction", "12345", T, 900'000'000, 0644, 0},
                      CodeCase{"copy older by a second", "12345", T - 1, 900'000'000, 0644, 1},
                      CodeCase{"copy newer by a second", "12345", T + 1, 0, 0644, 2},
                      CodeCase{"other size", "123", T, 0, 0644, 4},
                      CodeCase{"older, other size", "123", T - 5, 0, 0644, 5},
                      CodeCase{"newer, other size", "123456", T + 5, 0, 0644, 6},
                      CodeCase{"other attributes", "12345", T, 0, 0600, 8},
                      CodeCase{"older, other attributes", "12345", T - 5, 0, 0600, 9},
                      CodeCase{"newer, other attributes", "12345", T + 5, 0, 0600, 10},
                      CodeCase{"size and attributes", "1", T, 0, 0600, 12},
                      CodeCase{"older, size and attributes", "1", T - 5, 0, 0600, 13},
                      CodeCase{"newer, size and attributes", "1", T + 5, 0, 0600, 14}));

TEST(CompareFolders, RowsFollowListingOrderWithDestinationOnlyRowsLast) {
    TestTree t;
    for (const char* n : {"m", "b", "zz", "a", "k"})
        t.file(std::string("src/") + n, "x");
    t.file("dst/b", "x");
    for (const char* n : {"only1", "only2", "only3"})
        t.file(std::string("dst/") + n, "y");
    t.folder("src/sub"); // a folder is not a row
    t.file("dst/sub", "file named like a source folder");
    t.folder("dst/m"); // a folder bearing a source file's name

    // The trailing separator on the destination must not change the result.
    auto table = CompareFolders(t.path("src"), t.path("dst/"));
    ASSERT_TRUE(table);
    // Row 0, five source files, and four destination-only names: only1-3 plus the file "sub".
    // Neither the source folder "sub" nor the destination folder "m" gets a row of its own.
    ASSERT_EQ(table->size(), 1u + 5 + 4);
    EXPECT_EQ((*table)[0].name, "");

    // Expected order: source files in listing order, then each destination file whose name has no
    // source file, including one that is a folder in the source.
    std::vector<std::string> expected = listingOrder(t.path("src"));
    for (const auto& n : listingOrder(t.path("dst")))
        if (!fs::exists(t.path("src/" + n)) || fs::is_directory(t.path("src/" + n)))
            expected.push_back(n);
    std::vector<std::string> got;
    for (std::size_t i = 1; i < table->size(); ++i)
        got.push_back((*table)[i].name);
    EXPECT_EQ(got, expected);

    auto codes = codesByName(*table);
    EXPECT_EQ(codes["b"], 0);
    // "m" counts as copy missing because the destination's "m" is a folder, not a copy.
    EXPECT_EQ(codes["m"], Status::CopyMissing);
    EXPECT_EQ(codes["a"], Status::CopyMissing);
    EXPECT_EQ(codes["only2"], Status::DestinationOnly);
    EXPECT_EQ(codes["sub"], Status::DestinationOnly);
}

TEST(CompareFolders, EmptyAndOneSidedFolders) {
    TestTree t;
    t.folder("empty1");
    t.folder("empty2");
    t.file("full/a", "1");
    t.file("full/b", "2");

    // Two empty folders give an empty table, not a lone leading row.
    auto none = CompareFolders(t.path("empty1"), t.path("empty2"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    auto sourceOnly = CompareFolders(t.path("full"), t.path("empty1"));
    ASSERT_TRUE(sourceOnly);
    // The leading row plus "a" and "b", in either order, so both rows are checked for the same
    // code.
    ASSERT_EQ(sourceOnly->size(), 3u);
    EXPECT_EQ((*sourceOnly)[1].code, Status::CopyMissing);
    EXPECT_EQ((*sourceOnly)[2].code, Status::CopyMissing);

    auto destinationOnly = CompareFolders(t.path("empty1"), t.path("full"));
    ASSERT_TRUE(destinationOnly);
    ASSERT_EQ(destinationOnly->size(), 3u);
    EXPECT_EQ((*destinationOnly)[1].code, Status::DestinationOnly);
    EXPECT_EQ((*destinationOnly)[2].code, Status::DestinationOnly);
}

TEST(CompareFolders, FolderThatCannotBeOpenedGivesNoTable) {
    TestTree t;
    t.folder("src");
    std::string file = t.file("plain", "x");
    // Each call here yields a falsy result: a missing folder on either side, a plain file as
    // destination, or an empty path.
    EXPECT_FALSE(CompareFolders(t.path("missing"), t.path("src")));
    EXPECT_FALSE(CompareFolders(t.path("src"), t.path("missing")));
    EXPECT_FALSE(CompareFolders(t.path("src"), file));
    EXPECT_FALSE(CompareFolders("", t.path("src")));
}

// The host decides which names are one file: on a case-sensitive volume "A.txt" and
// "a.txt" are two files and neither may stand for the other.
TEST(CompareFolders, NamesAreMatchedAsTheHostMatchesThem) {
    // On a volume that matches names without case, this tree may behave differently. The
    // expectations hold for a host that keeps "a.txt" and "A.txt" apart.
    TestTree t;
    t.file("src/a.txt", "source");
    t.file("dst/A.txt", "other file");
    auto table = CompareFolders(t.path("src"), t.path("dst"));
    ASSERT_TRUE(table);
    auto codes = codesByName(*table);
    EXPECT_EQ(codes["a.txt"], Status::CopyMissing);
    EXPECT_EQ(codes["A.txt"], Status::DestinationOnly);
}

// A volume that looks names up without letter case, as a FAT-formatted stick does: the
// host finds "photo.jpg" when asked for "Photo.JPG".
class CaseInsensitiveVolume : public FileSystem {
  public:
    // Falls back only when the exact name is not found. It then lists the folder and stats the
    // first entry equal ignoring case, under that entry's real name. Any other error, or no match,
    // returns the first error.
    std::error_code stat(const Folder& folder, const std::string& name, FileFacts& out) override {
        auto ec = FileSystem::stat(folder, name, out);
        if (ec != std::errc::no_such_file_or_directory)
            return ec;
        std::vector<Entry> entries;
        FileSystem::listFolder(folder, entries);
        for (const Entry& e : entries)
            if (strcasecmp(e.name.c_str(), name.c_str()) == 0)
                return FileSystem::stat(folder, e.name, out);
        return ec;
    }
};

// Rows keep the source's spelling, and no destination-only row appears for "photo.jpg" or
// "NOTES.TXT". Notes.txt is newer (3000 against 1000) and 8 bytes against 3, hence two bits.
TEST(CompareFolders, ANameTheHostMatchesAnotherWayIsOneFile) {
    TestTree t;
    t.file("src/Photo.JPG", "pixels", 2000);
    t.file("dst/photo.jpg", "pixels", 2000);
    t.file("src/Notes.txt", "new text", 3000);
    t.file("dst/NOTES.TXT", "old", 1000);
    t.file("dst/only-here", "x");
    CaseInsensitiveVolume volume;
    auto table = CompareFolders(t.path("src"), t.path("dst"), volume);
    ASSERT_TRUE(table);
    auto codes = codesByName(*table);
    EXPECT_EQ(codes, (std::map<std::string, std::int32_t>{
                         {"Photo.JPG", Status::Equal},
                         {"Notes.txt", Status::SourceNewer | Status::SizeDiffers},
                         {"only-here", Status::DestinationOnly}}));
}

// A source file whose facts cannot be read: attributes and size count as different, and
// the time takes the last difference seen earlier in the same call.
class UnreadableSource : public FileSystem {
  public:
    std::error_code stat(const Folder& folder, const std::string& name, FileFacts& out) override {
        // The post-increment makes only the first stat of "bad" fail; every later stat of it goes
        // through.
        if (name == "bad" && statsOfBad++ == 0) // the first stat of "bad" is the source's
            return std::make_error_code(std::errc::io_error);
        return FileSystem::stat(folder, name, out);
    }
    int statsOfBad = 0;
};

TEST(CompareFolders, UnreadableSourceFactsCountAsDifferences) {
    TestTree t;
    t.file("src/good", "1", 1000);
    t.file("dst/good", "1", 1005); // copy newer: difference +5
    t.file("src/bad", "1", 1000);
    t.file("dst/bad", "1", 1000);
    UnreadableSource faulty;
    // Listing order decides which difference was "last"; put "good" first by comparing
    // only when the host lists it first, otherwise the earlier difference is none.
    auto order = listingOrder(t.path("src"));
    auto table = CompareFolders(t.path("src"), t.path("dst"), faulty);
    ASSERT_TRUE(table);
    auto codes = codesByName(*table);
    EXPECT_EQ(codes["good"], Status::CopyNewer);
    // When "good" is listed first, its CopyNewer bit carries over to "bad"; when "bad" comes
    // first, no earlier difference exists and the time bits are Equal.
    const std::int32_t timeBits = order.front() == "good" ? Status::CopyNewer : Status::Equal;
    EXPECT_EQ(codes["bad"], timeBits | Status::AttributesDiffer | Status::SizeDiffers);
}

TEST(StatusTableBuilder, RowsPastTheCountedRoomStayBlank) {
    // With room counted for two rows, three adds give four rows. The third added row stays blank
    // with code 0, which maps to no action.
    StatusTableBuilder builder(2);
    builder.add("a", Status::CopyMissing);
    builder.add("b", Status::SourceNewer);
    builder.add("gained after counting", Status::DestinationOnly);
    FileStatusTable table = std::move(builder).finish();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[2].name, "b");
    EXPECT_EQ(table[3].name, "");
    EXPECT_EQ(table[3].code, 0);
    EXPECT_EQ(DecideCopyAction(table[3].code), CopyAction::None);

    // A builder given no rows finishes empty whatever room it counted.
    EXPECT_TRUE(StatusTableBuilder(0).finish().empty());
    EXPECT_TRUE(StatusTableBuilder(5).finish().empty());
}

TEST(CopyAction, DecisionForEveryCode) {
    // Any code carrying bit 2 maps to Keep, and 0 or 8 alone map to None. Codes with bit 1 or 4
    // and no bit 2 map to ToDestination; -2 and -1 are checked as separate values.
    const std::map<std::int32_t, CopyAction> expected = {
        {-2, CopyAction::ToDestination}, {-1, CopyAction::Keep},
        {0, CopyAction::None},           {8, CopyAction::None},
        {1, CopyAction::ToDestination},  {4, CopyAction::ToDestination},
        {5, CopyAction::ToDestination},  {9, CopyAction::ToDestination},
        {12, CopyAction::ToDestination}, {13, CopyAction::ToDestination},
        {2, CopyAction::Keep},           {6, CopyAction::Keep},
        {10, CopyAction::Keep},          {14, CopyAction::Keep}};
    for (auto [code, action] : expected)
        EXPECT_EQ(DecideCopyAction(code), action) << "code " << code;
}

} // namespace
