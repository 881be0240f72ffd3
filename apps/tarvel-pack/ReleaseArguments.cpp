/*
 * Turns the command-line words into a TReleaseArguments. A local table maps each option name to a
 * setter that writes its value into either the release options or the Verifier library options,
 * and one pass over the words applies them. --help and -h only raise a flag and take no value.
 * After the pass, any library option switches the result to library mode, and a release file
 * option given alongside it is then refused. Every problem is raised as EReleaseInput, with a
 * message built from the templates below.
 */
#include "tarvel-pack/ReleaseArguments.h"

#include "core/StringUtils.h"

#include <functional>
#include <map>

namespace tarvel {

namespace {

// Message templates for FormatText; each %s takes the next value of the list passed with it.
const char* const kUnknownOption = "Невідомий параметр %s (див. --help)";
const char* const kMissingValue = "Для параметра %s не вказано значення";
const char* const kMixedModes = "Параметр %s не поєднується з параметрами бібліотеки Verifier";

} // namespace

// Printed by main for --help, or when no argument is given at all. It describes both command
// forms, the release build and the packing of a check set, together with the exit codes that main
// returns.
const char* const kReleaseHelp =
    "Використання: tarvel-pack --runner ФАЙЛ --params ФАЙЛ\n"
    "                          (--update-folder ПАПКА | --update-archive ФАЙЛ)\n"
    "                          --output ФАЙЛ [--verifier ФАЙЛ] [--service-scripts ШЛЯХ]\n"
    "                          [--product-name ТЕКСТ] [--file-version ВЕРСІЯ]\n"
    "                          [--company-name ТЕКСТ] [--file-description ТЕКСТ]\n"
    "       tarvel-pack --verifier-library ФАЙЛ --check-rows ФАЙЛ --check-transform ФАЙЛ\n"
    "                          --output ФАЙЛ\n"
    "\n"
    "Збирає програму випуску: копію програми tarvel, до якої додано ресурси випуску\n"
    "(архів оновлення, параметри, бібліотеку Verifier, сервісні скрипти, ресурс версії).\n"
    "\n"
    "  --runner ФАЙЛ             програма tarvel, з якої будується випуск\n"
    "  --params ФАЙЛ             файл параметрів випуску PatchParams.ini (Windows-1251,\n"
    "                            секція [Form]); з його ключа PackagePassword виводиться\n"
    "                            пароль ZIP-архіву оновлення\n"
    "  --update-folder ПАПКА     папка оновлення: файл опису (.ini) у корені та папки\n"
    "                            Upd<версія> з папками підкроків Upd<версія.n>; з неї\n"
    "                            будується архів оновлення, кожен файл якого стиснуто та\n"
    "                            зашифровано, файл опису першим; посилання дозволено лише\n"
    "                            на файли всередині папки\n"
    "  --update-archive ФАЙЛ     готовий архів оновлення замість папки; має відкриватися\n"
    "                            паролем, виведеним з PackagePassword\n"
    "  --verifier ФАЙЛ           бібліотека Verifier; обов'язкова, коли IsNeedVerify не 0\n"
    "  --service-scripts ШЛЯХ    сервісні скрипти (UTF-8): папка, кожен файл якої є скриптом\n"
    "                            з назвою цього файлу (у порядку назв), або файл, у якому\n"
    "                            кожен скрипт починається рядком \"##<назва файлу>\", за\n"
    "                            яким іде його блок; без параметра випуск не має сервісних\n"
    "                            скриптів\n"
    "  --product-name ТЕКСТ      ProductName ресурсу версії\n"
    "  --file-version ВЕРСІЯ     FileVersion ресурсу версії: чотири числа через крапку\n"
    "  --company-name ТЕКСТ      CompanyName ресурсу версії\n"
    "  --file-description ТЕКСТ  FileDescription ресурсу версії; без жодного з чотирьох\n"
    "                            параметрів випуск не має ресурсу версії\n"
    "  --output ФАЙЛ             програма випуску, що створюється: нова назва або наявний\n"
    "                            звичайний файл, який замінюється; вхідний файл чи назва\n"
    "                            у вхідній папці не приймаються\n"
    "\n"
    "Друга форма записує набір перевірок на зібрану бібліотеку Verifier.so; результат\n"
    "передається до --verifier під час збирання випуску.\n"
    "  --verifier-library ФАЙЛ   зібрана бібліотека Verifier.so без набору перевірок\n"
    "  --check-rows ФАЙЛ         рядки перевірок xml_verifier.xml (ресурс XML_VERIFIER)\n"
    "  --check-transform ФАЙЛ    перетворення transform_file.xtr (ресурс TRANSFORM_FILE)\n"
    "  --output ФАЙЛ             бібліотека з набором перевірок (наявний файл замінюється)\n"
    "\n"
    "  --help                    ця довідка\n"
    "\n"
    "Параметр задається як \"--назва значення\" або \"--назва=значення\".\n"
    "Код завершення: 0 - випуск зібрано; 2 - помилка у вхідних даних; 1 - інша помилка.\n"
    "Якщо випуск не зібрано, файл --output не створюється і не змінюється.\n";

// Each setter simply assigns its field, so an option given twice keeps its last value.
TReleaseArguments ParseReleaseArguments(const std::vector<std::string>& arguments) {
    TReleaseArguments result;
    TReleaseOptions& o = result.Options;
    using TSetter = std::function<void(const std::string&)>;
    // The setters capture `o` and `result` by reference, so they are used only inside this call,
    // while both are alive.
    const std::map<std::string, TSetter> setters = {
        {"--runner", [&](const std::string& v) { o.Runner = v; }},
        {"--params", [&](const std::string& v) { o.Params = v; }},
        {"--update-folder", [&](const std::string& v) { o.UpdateFolder = v; }},
        {"--update-archive", [&](const std::string& v) { o.UpdateArchive = v; }},
        {"--verifier", [&](const std::string& v) { o.Verifier = v; }},
        {"--service-scripts", [&](const std::string& v) { o.ServiceScripts = v; }},
        {"--product-name", [&](const std::string& v) { o.Version.ProductName = v; }},
        {"--file-version", [&](const std::string& v) { o.Version.FileVersion = v; }},
        {"--company-name", [&](const std::string& v) { o.Version.CompanyName = v; }},
        {"--file-description", [&](const std::string& v) { o.Version.FileDescription = v; }},
        {"--output",
         [&](const std::string& v) {
             // Both forms take one shared --output, so it fills both structures; PacksVerifier,
             // decided after the loop, picks which one is used.
             o.Output = v;
             result.Verifier.Output = v;
         }},
        {"--verifier-library", [&](const std::string& v) { result.Verifier.Library = v; }},
        {"--check-rows", [&](const std::string& v) { result.Verifier.CheckRows = v; }},
        {"--check-transform", [&](const std::string& v) { result.Verifier.Transform = v; }},
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The help flag does not stop the loop, so an unknown option after --help still raises.
        if (argument == "--help" || argument == "-h") {
            result.Help = true;
            continue;
        }
        // Splits at the first '=' only: "--runner=a=b" gives the name "--runner" and the value
        // "a=b". Without '=', find returns npos and substr takes the whole word as the name.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto setter = setters.find(name);
        // Also reached by a stray value with no option before it; the message quotes the whole
        // word, including any "=value" part.
        if (setter == setters.end())
            throw EReleaseInput(FormatText(kUnknownOption, {argument}));
        // "--output=" assigns an empty value, which the later checks treat the same as an option
        // not given.
        if (equals != std::string::npos) {
            setter->second(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // The next word is taken as the value even when it starts with "--": "--runner
            // --params" sets Runner to "--params".
            setter->second(arguments[++i]);
        } else {
            // The message names the option without its '=' part, since there was none.
            throw EReleaseInput(FormatText(kMissingValue, {name}));
        }
    }
    const TVerifierOptions& v = result.Verifier;
    // Only the three library inputs select library mode; --output alone leaves the release form.
    result.PacksVerifier = !v.Library.empty() || !v.CheckRows.empty() || !v.Transform.empty();
    // In library mode the six path options of the release form are checked, in this order, and the
    // first one given raises.
    if (result.PacksVerifier)
        for (const auto& [value, option] :
             {std::pair{&o.Runner, "--runner"}, std::pair{&o.Params, "--params"},
              std::pair{&o.UpdateFolder, "--update-folder"},
              std::pair{&o.UpdateArchive, "--update-archive"}, std::pair{&o.Verifier, "--verifier"},
              std::pair{&o.ServiceScripts, "--service-scripts"}})
            if (!value->empty())
                throw EReleaseInput(FormatText(kMixedModes, {option}));
    return result;
}

} // namespace tarvel
