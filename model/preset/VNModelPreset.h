#pragma once

#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPresetSections.h"
#include "model/preset/VNModelPresetTemplate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// One preset: the sections of its chunk stream and the unsaved-changes flag.
class VNModelPreset
{
public:
    enum class ParseResult {
        Ok,        // every chunk up to the end (or up to an unknown later chunk) applied
        Rejected,  // the first chunk is not a chunk: nothing applied
        Truncated, // a body or the stream ended early: nothing applied
        Malformed, // chunk 0 gives layout counts no unit has: nothing applied
    };

    // A record with the initial values for `layout` (sizes its lists).
    explicit VNModelPreset(const PresetLayout &layout);
    // The same for the connected unit's current layout.
    VNModelPreset();

    VNModelPresetInfo info;
    VNModelPresetScene scene;
    VNModelPresetQKnob qKnob;
    VNModelPresetFS fs;
    VNModelPresetSlot slot;
    VNModelPresetTemplate template_; // `template` is a keyword
    VNModelPresetExp exp;
    VNModelPresetCtrl ctrl;
    int change = 0;

    void init() { info.version = 1; }

    // Parses a chunk stream into this record, reading counts from `layout`;
    // chunk 0 updates `layout`. On anything but Ok neither the record nor
    // `layout` changes.
    ParseResult readData(QByteArrayView bytes, PresetLayout &layout);

    // The whole record as a chunk stream (chunks 0..8, scene tail included).
    QByteArray getSendData(const PresetLayout &layout) const;

    bool isUserIRPreset() const;

    // Whether a preset file can be imported. Parses with a layout of its own, so
    // checking a file never changes the connected unit's capacities.
    static bool checkData(const QString &filePath);
    using Decompressor = std::function<QByteArray(const QByteArray &compressed)>;
    static bool checkFileText(const QByteArray &fileText, const Decompressor &decompress);
    // Replaces the decompressor checkData uses (the library's, by default).
    static void setDecompressor(Decompressor decompress);

    // 2 or 1 for a file of the older format (2: its preset uses user IRs), -1 for
    // any other file, -2 when the file cannot be read or is too short to tell.
    static int checkFilePathisOldPresetVersion(const QString &filePath);
    static int oldPresetVersionOfBytes(QByteArrayView bytes);

    bool operator==(const VNModelPreset &) const = default;
};
