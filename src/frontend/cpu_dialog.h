// The "Cpu Config" dialog: the numeric options, by the dialog's control ids.
#pragma once

#include <cstdint>

struct EmuConfig;

class CpuDialog {
public:
    static constexpr int OK = 1, CANCEL = 2, SYSTEM_TYPE = 1011;

    struct Check {
        int id;
        const char* text;
        int32_t EmuConfig::*field;
    };
    static const Check kChecks[11];
    static constexpr const char* kSystemTypes[2] = {"NTSC", "PAL"};

    // Opening: every box and the list from the settings.
    CpuDialog();

    bool checked(int id) const;
    void setChecked(int id, bool on);
    int systemType() const { return systemType_; }
    void selectSystemType(int index) { systemType_ = index ? 1 : 0; }

    // OK applies and saves the settings (switching the CPU backend when
    // "Enable Interpreter Cpu" changed, opening or closing the console);
    // Cancel changes nothing. Either closes the dialog.
    void command(int id);
    bool closed() const { return closed_; }
    // Set when the new backend could not start: the program must end with 1.
    bool fatal() const { return fatal_; }

private:
    bool boxes_[11] = {};
    int systemType_ = 0;
    bool closed_ = false;
    bool fatal_ = false;
};
