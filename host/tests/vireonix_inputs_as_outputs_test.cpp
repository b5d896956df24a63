// An output of a vireonix run never replaces a file the run reads: every sub-command that writes,
// every output option (a file option, a member of --out, a workflow script's file), against every
// input it reads (the recording, the macro, the settings document, the document, the script, the
// module), named directly, through a symbolic link, through "..", through a hard link or through
// a link given as the input: refused with exit 2 and one line before anything is written. A
// document saved onto itself, and a device both read and written, stay allowed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/tests/vireonix_process.h"

// The file's own namespace: its helpers stay out of the other test files of its unity batch.
namespace vireonix_inputs_as_outputs_test {

namespace {

namespace fs = std::filesystem;

const fs::path kRecording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";

using HostTests::Read;

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

using HostTests::Quoted;

// How an output reaches the input.
enum class Way { kDirect, kLink, kDotDot, kNewDotDot, kHardLink, kInputLink };
const char* WayName(Way way) {
  switch (way) {
    case Way::kDirect: return "directly";
    case Way::kLink: return "through a symbolic link";
    case Way::kDotDot: return "through ..";
    case Way::kNewDotDot: return "through .. after a folder still to be made";
    case Way::kHardLink: return "through a hard link";
    case Way::kInputLink: return "the input given as a link";
  }
  return "";
}
constexpr Way kWays[] = {Way::kDirect,     Way::kLink,     Way::kDotDot,
                         Way::kNewDotDot, Way::kHardLink, Way::kInputLink};

// The inputs: the argument's file in the case's folder and the words a clash names it with.
struct Input {
  std::string file;    // the file as it lies in the folder
  std::string prefix;  // "the recording ", "--settings "
};

class InputsAsOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix-inputs-as-outputs-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `vireonix ARGUMENTS` in `folder`; its standard output redirected as `stdoutTo` says
  // (">F", ">>F", relative to the folder) when given, and then not read.
  HostTests::VireonixResult Vireonix(const fs::path& folder, const std::string& arguments,
                                     const std::string& stdoutTo = std::string()) {
    const fs::path err = dir_ / "stderr.txt", out = dir_ / "stdout.txt";
    const std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(VIREONIX_PATH) +
                                " " + arguments + " " +
                                (stdoutTo.empty() ? ">" + Quoted(out.string()) : stdoutTo) +
                                " 2>" + Quoted(err.string());
    const int status = std::system(("sh -c " + Quoted(command)).c_str());
    HostTests::VireonixResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Read(out);
    r.err = Read(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // Every file under `folder` with its contents (a link as its target, a folder as "folder").
  static std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = fs::relative(it->path(), folder).string();
      if (it->is_symlink())
        tree[name] = "-> " + fs::read_symlink(it->path()).string();
      else if (it->is_directory())
        tree[name] = "folder";
      else
        tree[name] = Read(it->path());
    }
    return tree;
  }

  // A fresh folder for one case, holding every input a command may read: the recording, a
  // macro, a document file (made by `vireonix document --save` once, then copied), a script.
  fs::path CaseFolder(int number) {
    const fs::path folder = dir_ / ("case-" + std::to_string(number));
    fs::create_directories(folder);
    fs::copy_file(kRecording, folder / "r.txt");
    Write(folder / "m.macro", "' the analysis\nDoc.AnalyzeCardyxNow()\n");
    Write(folder / "w.workflow", "png shown\n");
    if (document_.empty()) {
      const fs::path made = dir_ / "made";
      fs::create_directories(made);
      fs::copy_file(kRecording, made / "r.txt");
      const auto r = Vireonix(made, "document r.txt --save d.vxdoc");
      EXPECT_EQ(r.code, 0) << r.err;
      document_ = Read(made / "d.vxdoc");
    }
    Write(folder / "d.vxdoc", document_);
    return folder;
  }

  fs::path dir_;
  std::string document_;
};

// A file option (--table FILE, --record FILE, --save-settings FILE, --save FILE) naming an input,
// every way: the command's line, the option's words and the input's words in the refusal.
TEST_F(InputsAsOutputsTest, AFileOptionNamingAnInputIsRefusedBeforeAnythingIsWritten) {
  struct Command {
    std::string name;
    // The command's line with the input's argument at {input}, and the option's path at {out}.
    std::string line;
    std::string option;
    std::vector<Input> inputs;
  };
  const Input recording{"r.txt", "the recording "}, macro{"m.macro", "the macro "},
      settings{"d.vxdoc", "--settings "};
  const std::vector<Command> commands = {
      {"analyze", "analyze {r.txt} --out D --table {out}", "--table", {recording}},
      {"run", "run {m.macro} {r.txt} --out D --record {out}", "--record", {recording, macro}},
      {"run", "run {m.macro} {r.txt} --settings {d.vxdoc} --out D --save-settings {out}",
       "--save-settings", {recording, macro, settings}},
      {"run", "run {m.macro} {r.txt} --settings {d.vxdoc} --out D --record {out}", "--record",
       {settings}},
      {"document", "document {r.txt} --save {out}", "--save", {recording}},
      {"document", "document {r.txt} --out D --save {out}", "--save", {recording}},
  };
  int number = 0;
  for (const Command& command : commands) {
    for (const Input& input : command.inputs) {
      for (const Way way : kWays) {
        SCOPED_TRACE(command.line + ": " + input.file + " " + WayName(way));
        const fs::path folder = CaseFolder(++number);
        fs::create_directories(folder / "sub");
        std::string out = input.file, given = input.file;
        switch (way) {
          case Way::kDirect: break;
          case Way::kLink:
            fs::create_symlink(input.file, folder / "link");
            out = "link";
            break;
          case Way::kDotDot:
            out = "sub/../" + input.file;
            break;
          case Way::kNewDotDot:
            out = "new/../" + input.file;
            break;
          case Way::kHardLink:
            fs::create_hard_link(folder / input.file, folder / "hard");
            out = "hard";
            break;
          case Way::kInputLink:
            fs::create_symlink(input.file, folder / "given");
            given = "given";
            break;
        }
        std::string line = command.line;
        const auto replace = [&line](const std::string& from, const std::string& to) {
          for (std::size_t at; (at = line.find(from)) != std::string::npos;)
            line.replace(at, from.size(), to);
        };
        replace("{" + input.file + "}", given);
        for (const char* other : {"r.txt", "m.macro", "d.vxdoc"})
          replace("{" + std::string(other) + "}", other);
        replace("{out}", out);
        const auto before = Tree(folder);
        const auto r = Vireonix(folder, line);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "vireonix " + command.name + ": " + command.option + " " + out +
                             " and " + input.prefix + given + " name one file (see vireonix " +
                             command.name + " --help)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Tree(folder), before);
      }
    }
  }
}

// A file of --out DIR (loops.tsv, relations.txt, pv-loops.png, a picture, workflow.log, a panel's
// picture) or a workflow script's file (png NAME, loops NAME) naming an input: the input lying
// at the file's name (given as DIR/NAME, DIR given directly or through ".."), or the file a
// symbolic or hard link to it.
TEST_F(InputsAsOutputsTest, AFileOfTheOutputFolderNamingAnInputIsRefusedBeforeAnythingIsWritten) {
  struct Command {
    std::string name;
    std::string line;    // {out}: the folder; {r.txt}, {m.macro}, {w.workflow}: the inputs
    std::string member;  // the file of the folder
    std::string what;    // the output's words after the folder and the member
    std::vector<Input> inputs;
  };
  const Input recording{"r.txt", "the recording "}, macro{"m.macro", "the macro "},
      script{"w.workflow", "the script "};
  const std::vector<Command> commands = {
      {"analyze", "analyze {r.txt} --out {out}", "loops.tsv", " (of --out)", {recording}},
      {"analyze", "analyze {r.txt} --out {out} --table t.csv", "relations.txt", " (of --out)",
       {recording}},
      {"run", "run {m.macro} {r.txt} --out {out}", "loops.tsv", " (of --out)", {recording, macro}},
      {"run", "run {m.macro} {r.txt} --out {out} --record x.txt", "relations.txt", " (of --out)",
       {macro}},
      {"document", "document {r.txt} --out {out}", "loops.tsv", " (of --out)", {recording}},
      {"plot", "plot {r.txt} --out {out}", "pv-loops.png", "", {recording}},
      {"render", "render {r.txt} --out {out} --what trace", "trace.png", "", {recording}},
      {"workflow", "workflow {r.txt} --out {out} --script {w.workflow}", "workflow.log", "",
       {recording, script}},
      {"workflow", "workflow {r.txt} --out {out} --script {w.workflow}", "shown.png", "",
       {recording, script}},
      {"workflow", "workflow {r.txt} --out {out}", "panel-1.png", "", {recording}},
  };
  int number = 0;
  for (const Command& command : commands) {
    for (const Input& input : command.inputs) {
      for (const Way way : {Way::kDirect, Way::kDotDot, Way::kLink, Way::kHardLink}) {
        SCOPED_TRACE(command.line + ": " + command.member + " " + input.file + " " +
                     WayName(way));
        const fs::path folder = CaseFolder(++number);
        fs::create_directories(folder / "D");
        fs::create_directories(folder / "sub");
        std::string given = input.file, out = "D";
        switch (way) {
          case Way::kDirect:
          case Way::kDotDot:
            // The input lies where the output goes.
            fs::rename(folder / input.file, folder / "D" / command.member);
            given = "D/" + command.member;
            if (way == Way::kDotDot) out = "sub/../D";
            break;
          case Way::kLink:
            fs::create_symlink("../" + input.file, folder / "D" / command.member);
            break;
          default:
            fs::create_hard_link(folder / input.file, folder / "D" / command.member);
            break;
        }
        std::string line = command.line;
        const auto replace = [&line](const std::string& from, const std::string& to) {
          for (std::size_t at; (at = line.find(from)) != std::string::npos;)
            line.replace(at, from.size(), to);
        };
        replace("{" + input.file + "}", given);
        for (const char* other : {"r.txt", "m.macro", "w.workflow"})
          replace("{" + std::string(other) + "}", other);
        replace("{out}", out);
        const std::string output =
            (command.member == "shown.png" ? "line 1's " : "") + out + "/" + command.member;
        const auto before = Tree(folder);
        const auto r = Vireonix(folder, line);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "vireonix " + command.name + ": " + output + command.what + " and " +
                             input.prefix + given + " name one file (see vireonix " +
                             command.name + " --help)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Tree(folder), before);
      }
    }
  }
}

// Two outputs of one run, one through ".." after a folder the run would make: one file.
TEST_F(InputsAsOutputsTest, TwoOutputsThroughAFolderStillToBeMadeAreOneFile) {
  const fs::path folder = CaseFolder(1);
  Write(folder / "x.txt", "old");
  const auto before = Tree(folder);
  const auto r =
      Vireonix(folder, "run m.macro r.txt --out D --record new/../x.txt --save-settings x.txt");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "vireonix run: --record new/../x.txt and --save-settings x.txt name one file (see "
            "vireonix run --help)\n");
  EXPECT_EQ(Tree(folder), before);
}

// The module library is read too: an output naming it (a copy given with --module) is refused.
// A script's own picture (`png NAME` over the script) as well. Names with control characters
// reach the line escaped, on one line.
TEST_F(InputsAsOutputsTest, TheModuleTheScriptItselfAndOddNames) {
  const fs::path folder = CaseFolder(1);
  fs::copy_file(CARDYX_MODULE_PATH, folder / "module.so");
  fs::create_directories(folder / "D");
  fs::create_symlink("../module.so", folder / "D" / "relations.txt");
  Write(folder / "shot.png", "png shot\n");
  fs::copy_file(kRecording, folder / "odd\nname\t.txt");
  struct Case {
    std::string command, arguments, line;
  };
  const std::vector<Case> cases = {
      {"analyze", "r.txt --module ./module.so --table module.so",
       "--table module.so and the module ./module.so"},
      {"run", "m.macro r.txt --module module.so --out D",
       "D/relations.txt (of --out) and the module ./module.so"},
      {"workflow", "r.txt --out . --script shot.png",
       "line 1's ./shot.png and the script shot.png"},
      {"analyze", "'odd\nname\t.txt' --table 'odd\nname\t.txt'",
       "--table odd\\nname\\t.txt and the recording odd\\nname\\t.txt"},
  };
  const auto before = Tree(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto r = Vireonix(folder, c.command + " " + c.arguments);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vireonix " + c.command + ": " + c.line + " name one file (see vireonix " +
                         c.command + " --help)\n");
    EXPECT_EQ(Tree(folder), before);
  }
}

// Standard output redirected into a file is one more output of the run: an output option or a
// file of --out naming that file (directly, as /dev/stdout, through a hard link) is refused as two
// outputs naming one file, and so is standard output appended to a file the run reads; nothing is
// written, standard output's file included.
TEST_F(InputsAsOutputsTest, StandardOutputIntoAFileIsOneMoreOutputOfTheRun) {
  struct Case {
    std::string command, arguments, stdoutTo, clash;
  };
  const std::vector<Case> cases = {
      {"analyze", "r.txt --table F", ">F", "--table F"},
      {"analyze", "r.txt --table /dev/stdout", ">F", "--table /dev/stdout"},
      {"analyze", "r.txt --out D --table t.csv", ">D/loops.tsv", "D/loops.tsv (of --out)"},
      {"analyze", "r.txt --out D", ">D/relations.txt", "D/relations.txt (of --out)"},
      {"analyze", "r.txt --out D", ">hard", "D/loops.tsv (of --out)"},
      {"analyze", "r.txt --out D", ">>D/loops.tsv", "D/loops.tsv (of --out)"},
      {"run", "m.macro r.txt --out D --record F", ">F", "--record F"},
      {"run", "m.macro r.txt --out D --save-settings /dev/stdout", ">F",
       "--save-settings /dev/stdout"},
      {"run", "m.macro r.txt --out D", ">D/relations.txt", "D/relations.txt (of --out)"},
      {"render", "r.txt --out D --what trace", ">D/trace.png", "D/trace.png"},
      {"plot", "r.txt --out D", ">D/pv-loops.png", "D/pv-loops.png"},
      {"document", "r.txt --save F", ">F", "--save F"},
      {"document", "r.txt --out D", ">D/loops.tsv", "D/loops.tsv (of --out)"},
      {"workflow", "r.txt --out D --script w.workflow", ">D/workflow.log", "D/workflow.log"},
      {"workflow", "r.txt --out D --script w.workflow", ">D/shown.png", "line 1's D/shown.png"},
      {"workflow", "r.txt --out D", ">D/panel-1.png", "D/panel-1.png"},
      // Appended to an input.
      {"analyze", "r.txt --out D", ">>r.txt", "the recording r.txt"},
      {"run", "m.macro r.txt --out D", ">>m.macro", "the macro m.macro"},
      {"document", "d.vxdoc --out D", ">>d.vxdoc", "the document d.vxdoc"},
      {"workflow", "r.txt --out D --script w.workflow", ">>w.workflow", "the script w.workflow"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.arguments + " " + c.stdoutTo);
    const fs::path folder = CaseFolder(++number);
    fs::create_directories(folder / "D");
    // Standard output's file stands where it goes; the outputs of --out beside it.
    for (const char* member : {"loops.tsv", "relations.txt", "trace.png", "pv-loops.png",
                               "workflow.log", "shown.png", "panel-1.png"})
      Write(folder / "D" / member, "old " + std::string(member));
    Write(folder / "F", "old F");
    fs::create_hard_link(folder / "D" / "loops.tsv", folder / "hard");
    const auto before = Tree(folder);
    const auto r = Vireonix(folder, c.command + " " + c.arguments, c.stdoutTo);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vireonix " + c.command + ": standard output and " + c.clash +
                         " name one file (see vireonix " + c.command + " --help)\n");
    auto after = Tree(folder);
    // A `>` made the file empty before the run began: that is the shell's doing.
    if (c.stdoutTo.rfind(">>", 0) != 0) {
      std::vector<std::string> emptied{c.stdoutTo.substr(1)};
      if (emptied[0] == "hard" || emptied[0] == "D/loops.tsv") emptied = {"hard", "D/loops.tsv"};
      for (const std::string& name : emptied) {
        EXPECT_EQ(after[name], "") << name;
        after[name] = before.at(name);
      }
    }
    EXPECT_EQ(after, before);
  }
  // Standard output into a file no output names, or an output that is a device: the run goes on.
  const fs::path folder = CaseFolder(++number);
  for (const std::string table : {"t.csv", "/dev/null"}) {
    SCOPED_TRACE(table);
    const auto r = Vireonix(folder, "analyze r.txt --out D --table " + table, ">summary.txt");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(Read(folder / "summary.txt").find("D/loops.tsv"), std::string::npos);
  }
}

// What stays allowed: a document file saved onto itself (directly, through a link or a hard
// link: it is read whole before anything is written), with --out beside it; a device read and
// written by one run.
TEST_F(InputsAsOutputsTest, ADocumentSavedOntoItselfAndADeviceStayAllowed) {
  const fs::path folder = CaseFolder(1);
  fs::create_directories(folder / "sub");
  fs::create_symlink("d.vxdoc", folder / "link.vxdoc");
  int height = 30;
  for (const std::string save : {"d.vxdoc", "link.vxdoc", "sub/../d.vxdoc", "hard.vxdoc"}) {
    SCOPED_TRACE(save);
    fs::remove(folder / "hard.vxdoc");
    fs::create_hard_link(folder / "d.vxdoc", folder / "hard.vxdoc");
    const std::string value = std::to_string(++height);
    auto r = Vireonix(folder, "document d.vxdoc --set 1.30=" + value + " --out D --save " + save);
    EXPECT_EQ(r.code, 0) << r.err;
    // The saved document opens again, with the setting it was saved with.
    r = Vireonix(folder, "document " + save + " --print-settings");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("model 1 setting 30 = " + value + "\n"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_symlink(folder / "link.vxdoc"));
  // An empty macro read from the null device, the recorded macro written into it.
  const auto r = Vireonix(folder, "run /dev/null r.txt --out D --record /dev/null");
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace

}  // namespace vireonix_inputs_as_outputs_test
