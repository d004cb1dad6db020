/*
 * Each command runs as choose, copy, tell: an empty choice ends it without a message, and the
 * reason in a failed TransferResult is set inside a sentence whose full stop is added here.
 */
#include "zelvane/params/param_file_commands.h"

#include "platform/message_box.h"
#include "zelvane/app/texts.h"

namespace zelvane {

void ParamFileCommands::OnExportConfigFile() {
    const std::optional<std::string> path = chooser_.ChooseExportPath();
    if (!path) return;
    const TransferResult result = transfer_.Export(*path);
    if (!result.ok)
        platform::ShowMessage("The parameters were not exported to \"" + *path + "\": " + result.reason + ".",
                              texts::kCaptionError);
}

bool ParamFileCommands::OnImportConfigFile() {
    const std::optional<std::string> path = chooser_.ChooseImportPath();
    // A cancelled choice returns false just as a failed import does, so the caller stays open in
    // both cases without telling them apart.
    if (!path) return false;
    const TransferResult result = transfer_.Import(*path);
    if (!result.ok) {
        platform::ShowMessage("The parameters were not imported from \"" + *path + "\": " + result.reason +
                                  ". The printer's parameters stay as they were.",
                              texts::kCaptionError);
        return false;
    }
    platform::ShowMessage(texts::kConfigChanged, texts::kCaptionPromote);
    return true;
}

}  // namespace zelvane
