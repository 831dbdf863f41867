/*
 * Forwards the catalogue's four preset file calls to VNPresetFiles, handing arguments and results
 * through unchanged. All four are static and read or write no member of the catalogue, so a caller
 * needs no VNModelManagerCenter object to use them.
 */
#include "model/catalogue/VNModelManagerCenter.h"

#include "model/files/VNPresetFiles.h"

bool VNModelManagerCenter::exportPresetToFilePath(const QString &file, const QByteArray &presetBytes)
{
    return VNPresetFiles::exportPresetToFilePath(file, presetBytes);
}

QString VNModelManagerCenter::getSaveFileWithSavePath(const QString &folder, const QString &name)
{
    return VNPresetFiles::getSaveFileWithSavePath(folder, name);
}

QString VNModelManagerCenter::getSaveFileWithSavePathWithExtern(const QString &folder, const QString &name,
                                                                const QString &extension)
{
    return VNPresetFiles::getSaveFileWithSavePathWithExtern(folder, name, extension);
}

bool VNModelManagerCenter::importPreset(const QString &path, int index)
{
    return VNPresetFiles::importPreset(path, index);
}
