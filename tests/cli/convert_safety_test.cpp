// What convert writes, and where: never over one of its own pictures, into the folder that -o
// names (made when missing), in the format that the output's extension names.
#include "bmp_writer.h"
#include "logo.h"
#include "run_program.h"
#include "temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// The files in a folder and its subfolders, as paths relative to it.
std::set<std::string> Tree(const fs::path& folder) {
    // Folders are listed as well as files, so a folder made by mistake also changes the set. A
    // folder that cannot be opened gives an empty set.
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// It follows the message of each refused convert command; the tests compare the whole error text,
// so the line breaks count.
const std::string UsageTrailer =
    "Usage: ovrix-logo-converter convert [options] PICTURE...\nTry 'ovrix-logo-converter convert --help'.\n";

class ConvertSafety : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir.Path() / "pictures");
        WriteAll(dir / "pictures/p1.bmp", Bmp24(NoisyPicture(60, 40)));
        WriteAll(dir / "pictures/p2.bmp", Bmp24(NoisyPicture(200, 150)));
        WriteAll(dir / "self.bmp", Bmp24(NoisyPicture(30, 20)));
    }
    TRun Run(const std::vector<std::string>& arguments) { return RunProgram(arguments, dir.Path().string()); }
    // The expected bytes come from the program itself, so tests that use them show where a logo
    // goes and in what format, not that its colours are right. The .dat name selects the raw
    // format.
    std::vector<unsigned char> LogoOf(const std::string& picture) {
        const TRun run = Run({"convert", "-o", "reference.dat", picture});
        EXPECT_EQ(run.status, 0) << run.err;
        auto bytes = ReadAll(dir / "reference.dat");
        // Removed again so that it does not turn up in a later Tree of the folder.
        fs::remove(dir.Path() / "reference.dat");
        return bytes;
    }

    TempDir dir;
};

} // namespace

TEST_F(ConvertSafety, AnOutputThatIsAPictureIsRefusedInEverySpelling) {
    const auto before = ReadAll(dir / "self.bmp");
    fs::create_symlink("self.bmp", dir.Path() / "link.bmp");
    // A hard link has its own path and no link to resolve, so comparing paths, even cleaned-up
    // ones, cannot find it; the files themselves have to be compared.
    fs::create_hard_link(dir.Path() / "self.bmp", dir.Path() / "hard.bmp");
    fs::create_directory(dir.Path() / "sub");
    fs::create_directory(dir.Path() / "out");
    // These two make the names that convert derives lead back to a picture: out/p1.dat shares the
    // file of p1.bmp, and pictures/p2.dat is a link to the p2.bmp beside it.
    fs::create_hard_link(dir.Path() / "pictures/p1.bmp", dir.Path() / "out/p1.dat");
    fs::create_symlink("p2.bmp", dir.Path() / "pictures/p2.dat");
    // Taken after the links and folders are in place and compared after each case.
    const std::set<std::string> files = Tree(dir.Path());
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-o", "self.bmp", "self.bmp"}, "self.bmp is the picture self.bmp"},
        {{"-o", "./self.bmp", "self.bmp"}, "./self.bmp is the picture self.bmp"},
        {{"-o", dir / "self.bmp", "self.bmp"}, dir / "self.bmp" + " is the picture self.bmp"},
        {{"-o", "sub/../self.bmp", "./self.bmp"}, "sub/../self.bmp is the picture ./self.bmp"},
        {{"-o", "link.bmp", "self.bmp"}, "link.bmp is the picture self.bmp"},
        {{"-o", "self.bmp", "link.bmp"}, "self.bmp is the picture link.bmp"},
        {{"-o", "hard.bmp", "self.bmp"}, "hard.bmp is the picture self.bmp"},
        // Named by the picture: a folder's NAME.dat, and the one beside the picture.
        {{"-o", "out/", "pictures/p2.bmp", "pictures/p1.bmp"}, "out/p1.dat is the picture pictures/p1.bmp"},
        {{"pictures/p1.bmp", "pictures/p2.bmp"}, "pictures/p2.dat is the picture pictures/p2.bmp"},
    };
    // In the last two cases one of the two pictures has a harmless output. It must not be written
    // either, so the check has to cover the whole command before the first logo.
    for (const auto& [arguments, message] : cases) {
        std::vector<std::string> command{"convert"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const TRun run = Run(command);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.err, "ovrix-logo-converter convert: the output " + message + "; nothing was written\n" +
                               UsageTrailer);
        // The listing compares names only; overwriting the picture in place would show just in its
        // bytes.
        EXPECT_EQ(ReadAll(dir / "self.bmp"), before) << message;
        EXPECT_EQ(Tree(dir.Path()), files) << message; // nothing written, nothing left behind
    }
    EXPECT_EQ(ReadAll(dir / "out/p1.dat"), ReadAll(dir / "pictures/p1.bmp"));
}

TEST_F(ConvertSafety, AFolderNamedWithASlashIsMadeWithItsParents) {
    // The README's batch, with no logos/ folder yet.
    TRun run = Run({"convert", "--format", "c", "-o", "logos/", "pictures/p1.bmp", "pictures/p2.bmp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Tree(dir.Path() / "logos"), (std::set<std::string>{"p1.c", "p2.c"}));
    const auto c = ReadAll(dir / "logos/p1.c");
    // 15 characters of opening text, the 6 of p1.bmp, a colon, a space and one more make 24. The
    // name stands without its pictures/ folder.
    EXPECT_EQ(std::string(c.begin(), c.begin() + 24), "/* The logo of p1.bmp: 1");

    run = Run({"convert", "-o", "deep/er/still/", "pictures/p1.bmp"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(dir / "deep/er/still/p1.dat"), LogoOf("pictures/p1.bmp"));
    // view makes missing folders in the same way and names the PNG after the logo file.
    run = Run({"view", "deep/er/still/p1.dat", "-o", "pngs/x/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Tree(dir.Path() / "pngs"), (std::set<std::string>{"x", "x/p1.png"}));
}

TEST_F(ConvertSafety, AMissingFolderIsNamedAsSuch) {
    // Only a trailing slash asks for a folder to be made: missing/x.dat fails, where missing/
    // would have been created. A file standing where a folder is needed gets a message of its own.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"convert", "-o", "missing/x.dat", "self.bmp"},
         "missing/x.dat: the folder \"missing\" does not exist.\n"},
        {{"convert", "-o", "pictures/no/x.dat", "self.bmp"},
         "pictures/no/x.dat: the folder \"pictures/no\" does not exist.\n"},
        {{"convert", "-o", "self.bmp/x.dat", "pictures/p1.bmp"},
         "self.bmp/x.dat: \"self.bmp\" is not a folder.\n"},
        {{"convert", "-o", "self.bmp/", "pictures/p1.bmp"}, "self.bmp/: \"self.bmp\" is not a folder.\n"},
        {{"view", "pictures/p1.dat", "-o", "nowhere/p.png"},
         "nowhere/p.png: the folder \"nowhere\" does not exist.\n"},
    };
    // This gives the view case a real logo to read, so that its output folder is the one thing
    // wrong. It must come before the listing, which would otherwise differ by p1.dat.
    ASSERT_EQ(Run({"convert", "pictures/p1.bmp"}).status, 0);
    const std::set<std::string> files = Tree(dir.Path());
    for (const auto& [arguments, message] : cases) {
        const TRun run = Run(arguments);
        // A missing folder counts as a failure of the run, status 1, and the error comes without
        // the usage text.
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_EQ(run.err, message);
    }
    EXPECT_EQ(Tree(dir.Path()), files);
}

TEST_F(ConvertSafety, TheOutputsExtensionChoosesTheFormat) {
    const auto raw = LogoOf("self.bmp");
    struct Case {
        std::string output;
        std::string starts; // the file's first bytes
    };
    // The extension is matched without regard to case, and one that names no format, or none at
    // all, means raw. The PNG entries are the format's eight-byte signature.
    const Case cases[] = {
        {"logo.png", "\x89PNG\r\n\x1a\n"},
        {"LOGO.PNG", "\x89PNG\r\n\x1a\n"},
        {"logo.c", "/* The logo of self.bmp"},
        {"logo.dat", std::string(raw.begin(), raw.begin() + 8)},
        {"logo.bin", std::string(raw.begin(), raw.begin() + 8)},
        {"logo", std::string(raw.begin(), raw.begin() + 8)},
    };
    for (const Case& c : cases) {
        const TRun run = Run({"convert", "-o", c.output, "self.bmp"});
        EXPECT_EQ(run.status, 0) << c.output << run.err;
        const auto bytes = ReadAll(dir / c.output);
        // Checked first and fatally, because the next line would read past the end of a shorter
        // file.
        ASSERT_GE(bytes.size(), c.starts.size()) << c.output;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(c.starts.size())), c.starts)
            << c.output;
        // For the raw outputs the whole file is compared, not just its start, so .bin and a bare
        // name must give the same logo as .dat.
        if (c.starts.rfind("\x89PNG", 0) != 0 && c.starts.rfind("/*", 0) != 0) {
            EXPECT_EQ(bytes, raw) << c.output;
        }
    }
    // --format and an extension that names another format: refused; one that names none: obeyed.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--format", "raw", "-o", "x.png"}, "--format raw, but -o x.png names a png file"},
        {{"--format", "png", "-o", "x.c"}, "--format png, but -o x.c names a c file"},
        {{"--format=c", "-o", "x.dat"}, "--format c, but -o x.dat names a raw file"},
    };
    // Such a contradiction is a usage error: status 2, and none of the three files is made.
    for (const auto& [arguments, message] : refused) {
        std::vector<std::string> command{"convert"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back("self.bmp");
        const TRun run = Run(command);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.err, "ovrix-logo-converter convert: " + message + "\n" + UsageTrailer);
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "x.png") || fs::exists(dir.Path() / "x.c") ||
                 fs::exists(dir.Path() / "x.dat"));
    ASSERT_EQ(Run({"convert", "--format", "c", "-o", "logo.h", "self.bmp"}).status, 0);
    // .h names none of the formats, so --format c decides and the file opens with the C comment.
    const auto header = ReadAll(dir / "logo.h");
    EXPECT_EQ(std::string(header.begin(), header.begin() + 2), "/*");
    // A folder takes the format's extension.
    ASSERT_EQ(Run({"convert", "--format", "png", "-o", "out/", "self.bmp"}).status, 0);
    // The folder did not exist before, so it was made, and it holds the PNG alone under the
    // picture's name.
    EXPECT_EQ(Tree(dir.Path() / "out"), (std::set<std::string>{"self.png"}));
}
