/*
 * Builds the absolute path of the transport library from the executable's folder and the file name
 * used on the current platform.
 */
#include "usb_tools/NativeLibrary.h"

#include <QCoreApplication>
#include <QDir>

QString nativeLibraryFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("VNUSBTools.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libVNUSBTools.dylib");
#else
    return QStringLiteral("libVNUSBTools.so");
#endif
}

QString nativeLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(nativeLibraryFileName());
}
