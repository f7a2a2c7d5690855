// Programs of the desktop played by scripts, for the commands that start one: a folder
// put in place of PATH, and scripts that write down the arguments they were given.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// While in scope, PATH is this folder alone (made empty), so only its scripts are found.
struct PathOfFakePrograms {
  explicit PathOfFakePrograms(const std::string& path) : folder(path) {
    const char* old = std::getenv("PATH");
    saved = old ? old : "";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("PATH", folder.c_str(), 1);
  }
  ~PathOfFakePrograms() { setenv("PATH", saved.c_str(), 1); }

  // A program `name` that writes its arguments, one a line, to `name`.args (whole at once).
  void AddRecorder(const std::string& name) const {
    const std::string script = folder + "/" + name;
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && /bin/mv \"$0.part\" \"$0.args\"\n";
    chmod(script.c_str(), 0755);
  }
  // A program `name` that runs these lines of shell (after #!/bin/sh).
  void AddScript(const std::string& name, const std::string& lines) const {
    const std::string script = folder + "/" + name;
    std::ofstream(script) << "#!/bin/sh\n" << lines << "\n";
    chmod(script.c_str(), 0755);
  }
  std::string ArgumentsFile(const std::string& name) const { return folder + "/" + name + ".args"; }
  std::string Arguments(const std::string& name) const {
    std::ifstream in(ArgumentsFile(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder;
  std::string saved;
};
