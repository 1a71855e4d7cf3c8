#pragma once

#include "Problem.h"

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace platform {

// The entry names of a folder, one level deep, hidden ones included, in the order the file
// system lists them; absent, with the problem, when the folder cannot be read.
std::optional<QStringList> contentsOfDirectory(const QString& path, QString* problem = nullptr);

// Whether the path exists (a link is followed), and whether it is a folder.
bool fileExists(const QString& path, bool* isDirectory = nullptr);

// Creates the folder with any missing parents; an existing folder is no failure. Every folder
// made here gets 0755, whatever the umask.
bool createDirectory(const QString& path, QString* problem = nullptr);

// Removes a file or a link (never its target), or a folder with its contents (never through a
// link inside it, never into another mounted file system).
bool removeItem(const QString& path, QString* problem = nullptr);

// Copies a file, keeping its permission bits but for write by group and others; fails when the
// destination exists. A link at the destination's name is replaced, never written through.
bool copyItem(const QString& source, const QString& destination, QString* problem = nullptr);

// The same, but the destination's name appears only with the whole copy behind it: a reader, or
// a run that is killed, never finds a cut-off file there. A file or link at the name is replaced.
// Where the host can, the copy is made as a file without a name and named once whole (one entry
// added to the folder); otherwise under a hidden name beside it and renamed.
bool copyItemIntoPlace(const QString& source, const QString& destination,
                       QString* problem = nullptr);

// How a file is written.
struct WriteOptions {
    // A new file's permission bits, whatever the umask. An existing file keeps its own, less
    // write by group and others.
    mode_t mode = 0644;
    // A link at the name: write its target (the agent settings file, which administrators may
    // keep elsewhere), or replace the link itself (every file the installer makes anew).
    bool throughLink = false;
};

// Writes the data to a temporary file beside the target and then puts it in the target's place,
// so that readers see the old or the whole new file. Every write is checked: a short write (a
// full disk, a file size limit) fails, and leaves the target as it was.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* problem = nullptr,
                         WriteOptions options = {});

// The same, written piece by piece: nothing is held but a small buffer. Nothing replaces the
// target until commit(); a writer destroyed without it leaves the target as it was.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(QString path, WriteOptions options = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool open(QString* problem = nullptr);
    // A failure is kept and reported by commit().
    void write(const char* data, qsizetype size);
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    // Drops everything written so far.
    void restart();
    bool commit(QString* problem = nullptr);

private:
    bool flush();
    void discard();

    QString path_;
    WriteOptions options_;
    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
    int why_ = 0;
    bool hasExisting_ = false;
    mode_t existingMode_ = 0;
    QByteArray buffer_;
};

// A file that grows by whole records, each on the disk before append() returns. A crash in the
// middle of an append leaves at most a cut-off last line, which a reader of whole lines skips;
// a failed append is cut off again at once. Private to the user (0600).
class AppendOnlyFile {
public:
    explicit AppendOnlyFile(QString path);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Puts a file that holds the first record alone in the path's place, as
    // writeFileAtomically does, and keeps it open for the records that follow.
    bool begin(const QByteArray& first, QString* problem = nullptr);
    bool append(const QByteArray& record, QString* problem = nullptr);
    bool isOpen() const { return fd_ >= 0; }
    qint64 size() const { return size_; }

private:
    void close();

    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
};

// The path with every link and "." or ".." resolved, component by component, as far as it
// exists; the rest, which does not exist yet, follows as written.
QString resolvedPath(const QString& path);
// Whether the path is the folder or lies below it, on resolved paths.
bool isInsideFolder(const QString& path, const QString& folder);
// Whether both name the same folder, on resolved paths.
bool isSameFolder(const QString& a, const QString& b);

} // namespace platform
