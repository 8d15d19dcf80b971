#include "platform/Shell.h"

#include <QProcess>
#include <QStringList>

#include <map>
#include <string>

namespace
{

// Programs of the instrument's home platform and what stands in for them
// here: the sound card's mixer becomes the desktop's sound mixer.
const std::map<std::string, std::string> Substitutes = {{"ctmxcm.exe", "pavucontrol"}};

} // namespace

UINT WinExec(const char* CmdLine, UINT)
{
    QStringList words = QString::fromUtf8(CmdLine).split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return ERROR_FILE_NOT_FOUND;
    QString program = words.takeFirst();
    auto substitute = Substitutes.find(program.toStdString());
    if (substitute != Substitutes.end())
        program = QString::fromStdString(substitute->second);
    // Detached: the program is not waited for and leaves no zombie behind.
    return QProcess::startDetached(program, words) ? 33 : ERROR_FILE_NOT_FOUND;
}
