/*
 * Runs the renderer program on an output folder and checks that it leaves a picture for each of
 * the thirteen listed windows. Old pictures are deleted first, so a file from an earlier run
 * cannot pass. The program must then finish within 60 seconds with exit code zero, and each PNG is
 * loaded and judged blank when its sampled pixels show eight colours or fewer.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The renderer writes into the build tree, where the pictures stay for a reviewer (the patch
// window's test draws into the same folder).
TEST(RenderWindowsTest, EveryWindowIsDrawn) {
    const QString output = QStringLiteral(TARVEL_RENDER_OUTPUT);
    const char* names[] = {"message_warning",       "message_error",        "message_information",
                           "message_confirmation",  "message_custom",       "message_multiline",
                           "error_dialog",          "error_dialog_details", "progress_window",
                           "progress_window_small", "busy_window",          "template_and_buttons",
                           "verifier_window"};
    for (const char* name : names)
        QFile::remove(QDir(output).filePath(QString::fromLatin1(name) + ".png"));
    QProcess renderer;
    renderer.start(QStringLiteral(TARVEL_RENDER_PROGRAM), {output});
    ASSERT_TRUE(renderer.waitForFinished(60000));
    ASSERT_EQ(renderer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(renderer.exitCode(), 0) << renderer.readAllStandardError().toStdString();

    for (const char* name : names) {
        const QImage image(QDir(output).filePath(QString::fromLatin1(name) + ".png"));
        ASSERT_FALSE(image.isNull()) << name;
        QSet<QRgb> colours;
        // Every second pixel in both directions, a quarter of the image, is enough to tell a drawn
        // window from a plain fill.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8) << name << " looks blank";
    }
}

} // namespace
