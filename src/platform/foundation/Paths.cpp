/*
 * Finds the program's document and resource folders and wraps whole-file reading, atomic writing
 * and copying in Qt. On failure these answer an empty optional, or false with an error text. The
 * resource folder comes from an environment variable, else from the running program's path read
 * through /proc/self/exe.
 */
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {
std::string executableDirectory() {
    char buf[4096];
    // One byte is kept for the terminator, since readlink does not write one.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // When the link cannot be read, this answers ".", so resource paths become relative to the
    // current folder.
    if (n <= 0)
        return ".";
    buf[n] = 0;
    return QFileInfo(QString::fromUtf8(buf)).absolutePath().toStdString();
}
} // namespace

std::string documentsDirectory() {
    std::string base;
    // An empty XDG_DATA_HOME counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else
        base = QDir::homePath().toStdString() + "/.local/share";
    std::string dir = base + "/corvane/Documents";
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

std::string resourcesDirectory() {
    if (const char* env = std::getenv("CORVANE_RESOURCES_DIR"); env && *env)
        return env;
    std::string exe = executableDirectory();
    std::string beside = exe + "/resources";
    // Only the folder beside the program is checked; the installed-layout path is answered without
    // a check.
    if (QFileInfo(QString::fromStdString(beside)).isDir())
        return beside;
    return exe + "/../share/corvane/resources";
}

std::string resourcePath(const std::string& name) { return resourcesDirectory() + "/" + name; }

bool fileExists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

std::optional<std::string> readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Checked after readAll so that a read error is not mistaken for an empty file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

std::optional<std::string> readUTF8TextFile(const std::string& path) {
    const std::optional<std::string> contents = readFile(path);
    if (!contents)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(*contents);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // The decoded text serves only as the validity test; the caller gets the original bytes
    // unchanged.
    if (decoder.hasError())
        return std::nullopt;
    (void)text;
    return contents;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

bool copyFile(const std::string& from, const std::string& to, std::string* error) {
    QFile src(QString::fromStdString(from));
    if (!src.exists()) {
        if (error)
            *error = "The file \"" + QFileInfo(src).fileName().toStdString() + "\" doesn't exist.";
        return false;
    }
    // Copy to a temporary name first, so that a failed copy never leaves a half-written target.
    QString target = QString::fromStdString(to);
    // The temporary file sits beside the target, so the rename below stays within one file system.
    QString temp = target + ".part";
    QFile::remove(temp);
    if (!src.copy(temp)) {
        if (error)
            *error = src.errorString().toStdString();
        QFile::remove(temp);
        return false;
    }
    // The copy gets owner read-write and read for group and others, whatever the source's
    // permissions.
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // POSIX rename replaces an existing target in one step, where QFile::rename would refuse one.
    if (::rename(temp.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0) {
        if (error)
            *error = std::string("Could not move the copy into place: ") + std::strerror(errno);
        QFile::remove(temp);
        return false;
    }
    return true;
}

std::string localizedString(const std::string& key, const std::string& /*table*/) {
    // The program ships no translations yet; every table answers the key itself.
    return key;
}

} // namespace platform
