/*
 * Converts the pad mapping of both ports to text and back. Loading starts from the defaults and
 * hands each name and value to applyLine, which picks the port, then the field, and either changes
 * the settings or returns an error text for the list of problems. A Replaced record lives for one
 * parse and decides whether a binding line clears the defaults or adds to what is there. Saving
 * also writes inputs without a binding, with an empty value, because leaving the line out would
 * bring their defaults back at the next load.
 */
#include "pad_settings.h"

#include <optional>

#include "platform/files.h"
#include "settings_text.h"

namespace kivo_pad {

namespace {

constexpr size_t MAX_LINE = 256;

// Compares with inputName, the same source formatSettings writes from, so reading and writing
// agree on the names. The match is exact, including upper and lower case.
std::optional<Input> findInput(std::string_view name)
{
    for (size_t i = 0; i < INPUT_COUNT; ++i)
        if (inputName(Input(i)) == name) return Input(i);
    return std::nullopt;
}

std::optional<Axis> findAxis(std::string_view name)
{
    for (size_t i = 0; i < AXIS_COUNT; ++i)
        if (axisName(Axis(i)) == name) return Axis(i);
    return std::nullopt;
}

// Accepts an optional minus followed by digits only, and only within low..high. Spaces, a plus
// sign or trailing characters make the whole value invalid.
std::optional<int> parseInt(std::string_view value, int low, int high)
{
    // Four characters at most keep n between -999 and 9999, so the sum below cannot overflow.
    if (value.empty() || value.size() > 4) return std::nullopt;
    int sign = 1;
    size_t i = 0;
    if (value[0] == '-') {
        sign = -1;
        i = 1;
    }
    // A lone "-" has no digits and would otherwise read as 0.
    if (i == value.size()) return std::nullopt;
    int n = 0;
    for (; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
        n = n * 10 + (value[i] - '0');
    }
    n *= sign;
    if (n < low || n > high) return std::nullopt;
    return n;
}

std::optional<SDL_GameControllerAxis> parseControllerAxis(std::string_view name)
{
    // SDL wants a zero-terminated string, which a view into the middle of a line does not provide.
    const std::string s(name);
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(s.c_str());
    if (a == SDL_CONTROLLER_AXIS_INVALID) return std::nullopt;
    return a;
}

// A leading sign picks one half of an axis, so "-lefty" becomes AxisNegative. Without a sign,
// button names are tried before axis names. The caller handles the empty value, which here would
// be an unknown name.
std::optional<ControllerBinding> parseControllerBinding(std::string_view value)
{
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        const auto axis = parseControllerAxis(value.substr(1));
        if (!axis) return std::nullopt;
        return ControllerBinding{value[0] == '+' ? ControllerBinding::Kind::AxisPositive
                                                 : ControllerBinding::Kind::AxisNegative,
                                 uint8_t(*axis)};
    }
    const std::string s(value);
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(s.c_str());
    if (b != SDL_CONTROLLER_BUTTON_INVALID) return ControllerBinding{ControllerBinding::Kind::Button, uint8_t(b)};
    // A trigger or stick named alone is its pressed (positive) half.
    if (const auto axis = parseControllerAxis(value))
        return ControllerBinding{ControllerBinding::Kind::AxisPositive, uint8_t(*axis)};
    return std::nullopt;
}

// Here a leading minus reverses the whole axis instead of choosing a half as in
// parseControllerBinding. An empty value is a valid result, NO_AXIS, and differs from nullopt,
// which reports an unknown name.
std::optional<AxisBinding> parseAxisBinding(std::string_view value)
{
    if (value.empty()) return AxisBinding{NO_AXIS, false};
    const bool inverted = value[0] == '-';
    const auto axis = parseControllerAxis(inverted ? value.substr(1) : value);
    if (!axis) return std::nullopt;
    return AxisBinding{uint8_t(*axis), inverted};
}

std::string keyText(SDL_Scancode key) { return SDL_GetScancodeName(key); }

// Which lists the file has replaced so far: the first line of a binding
// drops the defaults, later ones add to it.
struct Replaced {
    // Indexed by port, then by input. All flags start false, meaning the defaults are still in
    // place.
    std::array<std::array<bool, INPUT_COUNT>, 2> keys{};
    std::array<std::array<bool, INPUT_COUNT>, 2> buttons{};
};

// One "name = value" line; an error text when it cannot be used.
std::optional<std::string> applyLine(std::string_view name, std::string_view value, PadSettings& settings,
                                     Replaced& replaced)
{
    // The length is tested first so that name[4] and name[5] exist. A bare "port1." passes, leaves
    // an empty field and ends at the last "unknown setting".
    if (name.size() < 6 || name.substr(0, 4) != "port" || (name[4] != '1' && name[4] != '2') || name[5] != '.')
        return "unknown setting";
    // '1' gives index 0 and '2' gives 1; the check above lets no other digit through.
    const size_t p = size_t(name[4] - '1');
    PortMapping& port = settings.ports[p];
    const std::string_view field = name.substr(6);

    // The target is written only once the value has parsed, so a bad line leaves the earlier
    // setting alone.
    auto flag = [&](bool& target) -> std::optional<std::string> {
        const auto v = parseInt(value, 0, 1);
        if (!v) return "expected 0 or 1";
        target = *v == 1;
        return std::nullopt;
    };
    if (field == "controller") {
        const auto v = parseInt(value, -1, 15);
        if (!v) return "expected a controller number from -1 to 15";
        port.controller = *v;
        return std::nullopt;
    }
    if (field == "analog") return flag(port.startAnalog);
    if (field == "cancelOpposites") return flag(port.cancelOpposites);

    if (field.substr(0, 4) == "key.") {
        const auto input = findInput(field.substr(4));
        if (!input) return "unknown input";
        const size_t i = size_t(*input);
        // SDL_SCANCODE_UNKNOWN stands for "no key" when the value is empty; coming back from the
        // lookup of a non-empty value, it is an error.
        SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
        if (!value.empty()) {
            key = SDL_GetScancodeFromName(std::string(value).c_str());
            if (key == SDL_SCANCODE_UNKNOWN) return "unknown key";
        }
        // The list is cleared only after the value has been checked, so a misspelled key keeps the
        // defaults. Example: "port1.key.Cross = X" clears the defaults and adds X, a second line
        // with Z finds the flag set and gives X and Z, and an empty line after that changes
        // nothing.
        if (!replaced.keys[p][i]) port.keys[i].clear();
        replaced.keys[p][i] = true;
        if (key != SDL_SCANCODE_UNKNOWN) port.keys[i].push_back(key);
        return std::nullopt;
    }
    if (field.substr(0, 4) == "pad.") {
        const auto input = findInput(field.substr(4));
        // formatSettings skips the same inputs, so a saved file has no "pad." line that would be
        // refused here.
        if (!input || !controllerBindsInput(*input)) return "unknown controller input";
        const size_t i = size_t(*input);
        std::optional<ControllerBinding> binding;
        if (!value.empty()) {
            binding = parseControllerBinding(value);
            if (!binding) return "unknown controller button or axis";
        }
        // As with the keys, nothing is cleared until the value is known to be usable; an empty
        // value clears the defaults and adds nothing.
        if (!replaced.buttons[p][i]) port.buttons[i].clear();
        replaced.buttons[p][i] = true;
        if (binding) port.buttons[i].push_back(*binding);
        return std::nullopt;
    }
    if (field.substr(0, 5) == "axis.") {
        const auto axis = findAxis(field.substr(5));
        if (!axis) return "unknown axis";
        const auto binding = parseAxisBinding(value);
        if (!binding) return "unknown controller axis";
        // An axis holds a single binding, so it needs no entry in Replaced: the last usable line
        // wins.
        port.axes[size_t(*axis)] = *binding;
        return std::nullopt;
    }
    return "unknown setting";
}

}  // namespace

// The counterpart of parseControllerBinding. Axis halves are written with their sign, even the
// positive one, which the parser would also accept without it.
std::string bindingText(const ControllerBinding& b)
{
    switch (b.kind) {
    case ControllerBinding::Kind::Button:
        return SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b.index));
    case ControllerBinding::Kind::AxisPositive:
        return std::string("+") + SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(b.index));
    case ControllerBinding::Kind::AxisNegative:
        return std::string("-") + SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(b.index));
    }
    // Reached only if kind holds none of the three values above.
    return {};
}

// Gives the empty text for NO_AXIS, which parseAxisBinding turns back into NO_AXIS. That case must
// be tested before the cast, since it names no SDL axis.
std::string axisText(const AxisBinding& b)
{
    if (b.axis == NO_AXIS) return {};
    return std::string(b.inverted ? "-" : "") + SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(b.axis));
}

void parseSettings(const std::string& text, PadSettings& settings, std::vector<std::string>& problems)
{
    // Made anew for each call, so a second text applied to the same settings replaces their lists
    // again instead of adding to them.
    Replaced replaced;
    settingsParseLines(
        text, MAX_LINE,
        [&](std::string_view name, std::string_view value) { return applyLine(name, value, settings, replaced); },
        problems);
}

std::string formatSettings(const PadSettings& settings)
{
    std::string out =
        "# Kivo pad settings, read when the pad library starts.\n"
        "# One binding a line: repeat a line for more, leave the value empty for none.\n"
        "# Keys are SDL key names; controller inputs are SDL game controller names,\n"
        "# and +axis or -axis takes one half of an axis as a button.\n";
    // Ports count from 0 in the array but from 1 in the file, matching the '1' and '2' that
    // applyLine expects.
    for (size_t p = 0; p < settings.ports.size(); ++p) {
        const PortMapping& port = settings.ports[p];
        const std::string prefix = "port" + std::to_string(p + 1) + ".";
        out += "\n" + prefix + "controller = " + std::to_string(port.controller) + "\n";
        out += prefix + "analog = " + (port.startAnalog ? "1" : "0") + "\n";
        out += prefix + "cancelOpposites = " + (port.cancelOpposites ? "1" : "0") + "\n";
        for (size_t i = 0; i < INPUT_COUNT; ++i) {
            const std::string name = prefix + "key." + std::string(inputName(Input(i))) + " =";
            // An empty list still needs its line; otherwise the next load would keep the defaults
            // for this input.
            if (port.keys[i].empty()) out += name + "\n";
            for (SDL_Scancode k : port.keys[i]) out += name + " " + keyText(k) + "\n";
        }
        for (size_t i = 0; i < INPUT_COUNT; ++i) {
            if (!controllerBindsInput(Input(i))) continue;
            const std::string name = prefix + "pad." + std::string(inputName(Input(i))) + " =";
            if (port.buttons[i].empty()) out += name + "\n";
            for (const ControllerBinding& b : port.buttons[i]) out += name + " " + bindingText(b) + "\n";
        }
        for (size_t a = 0; a < AXIS_COUNT; ++a) {
            const std::string text = axisText(port.axes[a]);
            out += prefix + "axis." + std::string(axisName(Axis(a))) + " =" + (text.empty() ? "" : " " + text) + "\n";
        }
    }
    return out;
}

// When no text can be read, the defaults come back unchanged; otherwise the text is applied over
// them and unusable lines keep what was there.
PadSettings loadSettings(const char* path, std::vector<std::string>& problems)
{
    PadSettings settings = defaultSettings();
    if (const auto text = settingsReadFile(path, SETTINGS_MAX_SIZE, problems)) parseSettings(*text, settings, problems);
    return settings;
}

int saveSettings(const char* path, const PadSettings& settings)
{
    const std::string text = formatSettings(settings);
    return fileWriteWhole(path, text.data(), text.size());
}

}  // namespace kivo_pad
