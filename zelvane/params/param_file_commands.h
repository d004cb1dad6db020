// The frame's "Export" and "Import" parameter-file commands: the file choice (a dialog in the program,
// injected), the copy, and what the user is told. Only an import that was written closes the program.
#pragma once

#include <optional>
#include <string>

#include "zelvane/params/config_file_transfer.h"

namespace zelvane {

// Asks the user for a file; nothing when the choice was cancelled.
class ParamFileChooser {
  public:
    virtual ~ParamFileChooser() = default;
    // A file to write, the overwrite question already asked.
    virtual std::optional<std::string> ChooseExportPath() = 0;
    virtual std::optional<std::string> ChooseImportPath() = 0;
};

class ParamFileCommands {
  public:
    explicit ParamFileCommands(ParamFileChooser& chooser, ConfigFileTransfer transfer = ConfigFileTransfer())
        : chooser_(chooser), transfer_(transfer) {}

    // Reports a failed export; a finished one is silent.
    void OnExportConfigFile();
    // True when the parameter file was replaced and the user told that the program closes; a failure is
    // reported and the program stays open.
    bool OnImportConfigFile();

  private:
    ParamFileChooser& chooser_;
    ConfigFileTransfer transfer_;
};

}  // namespace zelvane
