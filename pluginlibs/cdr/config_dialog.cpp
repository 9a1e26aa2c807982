/*
 * Shows the image path from the settings file in an edit box and writes the file anew on OK;
 * Cancel or a host without a display leaves it untouched.
 */
#include "config_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "cdr_settings.h"
#include "platform/files.h"
#include "settings_dialog.h"

namespace cdr {

int configDialog()
{
    Warnings warnings;
    char image[1024] = {};
    const std::string current = settingsImage(warnings);
    // The buffer is zero-filled and at most 1023 bytes are copied, so the text stays terminated; a
    // longer path is cut.
    current.copy(image, sizeof image - 1);
    const DialogResult r = settingsDialogRun("Kivo CD-ROM image settings", 520, 150, [&] {
        ImGui::TextUnformatted("Disc image (.cue, .iso, .ccd/.img, .bin)");
        ImGui::SetNextItemWidth(-1);
        ImGui::InputText("##image", image, sizeof image);
        ImGui::TextDisabled("Run CD in the File menu asks for an image and takes that one.");
    });
    if (r == DialogResult::NoDisplay) return 1;
    if (r == DialogResult::Cancel) return 0;
    std::string path(image);
    // One line per setting: a line break would start a setting of its own.
    path.erase(std::remove_if(path.begin(), path.end(), [](char c) { return c == '\n' || c == '\r'; }), path.end());
    // The whole file is replaced, so other lines it held are lost.
    const std::string text = "# Kivo CD-ROM image library\nImage = " + path + "\n";
    return fileWriteWhole(SETTINGS_FILE, text.data(), text.size()) == 0 ? 0 : -1;
}

}  // namespace cdr
