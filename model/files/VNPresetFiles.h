#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Preset files ("prst") and the device log file: export with a free name,
// import with its fall-back to the old binary format. Export writes a new file
// only, never one that is there already, and reports success only once every
// byte is on disk. Import reads at most what a valid file can hold and either
// sends the whole preset and updates the list entry, or changes nothing.
class VNPresetFiles
{
public:
    // LZO through the library by default; tests put their own in place.
    using Codec = std::function<QByteArray(const QByteArray &)>;
    static void setCompressor(Codec compress);
    static void setDecompressor(Codec decompress);
    static QByteArray compress(const QByteArray &bytes);
    static QByteArray decompress(const QByteArray &bytes);

    // Writes the layered text of `bytes` into a new file `file`. False (and no
    // file left behind) when compression fails, the file exists already, or any
    // write fails.
    static bool exportPresetToFilePath(const QString &file, const QByteArray &bytes);

    // folder/base.ext, or folder/base n.ext for the smallest free n = 1, 2, ...
    // The base is made safe for a file name first. Chooses only; creates nothing.
    static QString getSaveFileWithSavePathWithExtern(const QString &folder, const QString &baseName,
                                                     const QString &extension);
    static QString getSaveFileWithSavePath(const QString &folder, const QString &baseName);

    // Exports under the first free name; should another writer take that name
    // first, the next free one is used. The path written, or "" on failure.
    static QString exportToFolder(const QString &folder, const QString &baseName, const QString &extension,
                                  const QByteArray &bytes);

    // "P" + bank (two digits) + "-" + position in the bank + "-" + the safe name.
    static QString presetBaseName(int index, const QString &presetName, const QString &deviceName);
    // A preset name as part of a file name: the characters a file name cannot
    // hold, control characters and trailing dots and blanks as percent codes.
    static QString safeFileName(const QString &text);

    // The unit's log reply (its first four bytes are not log) as "Syslog.log",
    // "Syslog 1.log", ... in folder. The path written, or "" on failure.
    static QString exportDeviceLog(const QString &folder, const QByteArray &logReply);

    // Imports the file at path into preset location index (0..299) of the unit.
    // False, with the reason, when nothing was sent and nothing changed.
    static bool importPreset(const QString &path, int index, QString *why = nullptr);
    // The old binary format alone.
    static bool importOldVersionPreset(const QString &path, int index, QString *why = nullptr);
};
