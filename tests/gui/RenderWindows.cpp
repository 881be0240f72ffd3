// Renders every kind of window of the GUI layer to PNG files, so they can be looked at:
//   gui_render_windows <output folder>
#include "gui/FlatButton.h"
#include "gui/FrmErrorDlg.h"
#include "gui/FrmMessageDlg.h"
#include "gui/FrmProgress.h"
#include "gui/FrmTemplatePBOk.h"
#include "gui/ProgressWindow.h"
#include "gui/QtPorts.h"
#include "gui/SpeedButtonEx.h"
#include "ui/MsgDlgLogic.h"
#include "ui/Progress.h"
#include "ui/ProgressHelper.h"
#include "verifier/FrmMain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace tarvel {
namespace {

// Output folder used by Save. main sets it once, before any rendering.
QDir gOutput;

// Shows the window, grabs its pixels into <name>.png in the output folder, and hides it again. A
// failed write is reported, but the remaining renders still run.
void Save(QWidget* window, const char* name) {
    window->show();
    // Two rounds: layout first, then the paint of the animation's next frame.
    QApplication::processEvents();
    QApplication::processEvents();
    const QString path = gOutput.filePath(QString::fromLatin1(name) + ".png");
    if (!window->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    window->hide();
}

// Builds the request from the kind's default caption, the normalised text and the standard buttons
// for the given flags, then renders the dialog.
void RenderMessage(const char* name, TMsgKind kind, TMsgButtons buttons, const std::string& text) {
    TMsgDialogRequest request{kind, DefaultCaption(kind), NormaliseMessageText(text),
                              StandardButtons(buttons)};
    TfrmMessageDlg dialog(request);
    Save(&dialog, name);
}

void RenderMessages() {
    RenderMessage("message_warning", TMsgKind::mkWarning, MsgButtons({btOk}),
                  "На диску недостатньо місця для резервної копії!");
    RenderMessage("message_error", TMsgKind::mkError, MsgButtons({btOk}),
                  "Невірний пароль, модифікацію зупинено!");
    RenderMessage("message_information", TMsgKind::mkInformation, MsgButtons({btOk}),
                  "Модифікація успішно виконана");
    RenderMessage("message_confirmation", TMsgKind::mkConfirmation, MsgButtons({btYes, btNo}),
                  "Ви справді бажаєте зупинити процес?");
    RenderMessage("message_custom", TMsgKind::mkCustom, MsgButtons({btAbort, btRetry, btIgnore}),
                  "Ок");
    // A six-button row and a two-line text put the dialog's layout under the most load of these
    // samples.
    RenderMessage("message_multiline", TMsgKind::mkWarning,
                  MsgButtons({btYes, btNo, btCancel, btAll, btNoToAll, btYesToAll}),
                  "Перший рядок повідомлення\nДругий, трохи довший рядок повідомлення ?!");
}

void RenderErrorDialog() {
    TfrmErrorDlg dialog("Помилка збереження",
                        "Не вдалося зберегти зміни у таблиці DICT_SETTING.\n"
                        "Перевірте з'єднання з базою даних і повторіть спробу.",
                        "ERROR:  duplicate key value violates unique constraint\n"
                        "SQLSTATE: 23505\nupdate dict_setting set setting_value = '1.0.2.1'");
    Save(&dialog, "error_dialog");
    // The second image is taken after the detail button has been clicked, so both states of the
    // dialog are captured.
    dialog.btnDetail()->click();
    Save(&dialog, "error_dialog_details");
}

void RenderProgress() {
    // Uses the shared progress window. Both sections are filled for the first image; the cancel
    // and total parts are hidden for the second. CloseProgressWindow ends it.
    OpenProgressWindow("Завантаження звітів", "Прервать", "", "", aviCopyFile, true, true);
    TfrmProgress* window = ProgressWindow();
    SetTotalTitle("Відновлення з резервної копії; сумарно");
    SetTotalPercent(40);
    SetDetailTitle("Розархівування");
    SetDetailText("/var/lib/postgresql/15/main/base/16384/2619_fsm та інші файли", 65);
    Save(window, "progress_window");
    window->SetShowCancel(false);
    window->SetShowTotal(false);
    SetDetailTitle("Архівація");
    SetDetailPercent(37);
    Save(window, "progress_window_small");
    CloseProgressWindow();
}

// Reads the busy window through the ports object that main keeps alive, between TProgressHelper's
// Show and Hide.
void RenderBusyWindow(TQtPorts& ports) {
    TProgressHelper::Show("Підготовка до запуску...");
    Save(ports.BusyWindow().Window(), "busy_window");
    TProgressHelper::Hide();
}

// The buttons are parented to the form, which deletes them with itself. They cover the default,
// flat, disabled and speed-button looks in one image.
void RenderTemplate() {
    TfrmTemplatePBOk form;
    form.setWindowTitle("Шаблон вікна");
    auto* save = new TFlatButton(&form);
    save->SetCaption("Зберегти файл помилки...");
    save->setGeometry(16, 16, 190, 25);
    save->SetDefault(true);
    auto* exit = new TFlatButton(&form);
    exit->SetCaption("Ви&хід");
    exit->setGeometry(220, 16, 75, 25);
    exit->SetFlat(true);
    auto* disabled = new TFlatButton(&form);
    disabled->SetCaption("Вимкнена");
    disabled->setGeometry(310, 16, 90, 25);
    disabled->setEnabled(false);
    auto* run = new TSpeedButtonEx(&form);
    run->setText("Виконати");
    run->SetFlat(true);
    run->setGeometry(16, 56, 90, 25);
    Save(&form, "template_and_buttons");
}

void RenderVerifierWindow() {
    TfrmMain window("Verifier.so");
    // The result texts are passed as they stand, with carriage returns between their parts.
    window.AddResultLine("/Назва перевірки/\rКлас з однією назвою може бути записаний у довіднику "
                         "класів лише один раз на навчальний рік.\rНеможна запускати патч на "
                         "модифікацію, оскільки:\r\"5-Б\"\rКлас записано в довіднику класів 2 "
                         "рази на 2026 навчальний рік.\r/Дії по виправленню/\rЗалиште в довіднику "
                         "класів не більше одного класу з такою назвою на навчальний рік.\r");
    window.AddResultLine("/Назва перевірки/\rУ кожного учня має бути один актуальний запис "
                         "історії.\rНеможна запускати патч на модифікацію, оскільки:\r\"Ткаченко "
                         "Іван\"\rУчень має 2 актуальні записи.\r/Дії по виправленню/\rЗалиште "
                         "один актуальний запис для кожного учня.\r");
    Save(&window, "verifier_window");
}

} // namespace
} // namespace tarvel

int main(int argc, char** argv) {
    // Defaults to the offscreen platform so the renders need no display. A platform already set in
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        // Exit code 2 for wrong usage, 1 for an output folder that cannot be created.
        return 2;
    }
    tarvel::gOutput = QDir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder and any missing parents, and also succeeds when the folder
    // already exists.
    if (!tarvel::gOutput.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Lives until main returns, so the busy window it provides exists for RenderBusyWindow.
    tarvel::TQtPorts ports;
    tarvel::RenderMessages();
    tarvel::RenderErrorDialog();
    tarvel::RenderProgress();
    tarvel::RenderBusyWindow(ports);
    tarvel::RenderTemplate();
    tarvel::RenderVerifierWindow();
    return 0;
}
