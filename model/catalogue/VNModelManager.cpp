/*
 * Keeps cost figures per category name and overlays them with figures decoded from the unit's
 * reply. The built-in table is filled once and stays as it is; algTimes starts as a copy,
 * loadAlgTime replaces whole categories in that copy and resetAlgTimes brings the built-in figures
 * back. Costs are matched to models by position alone, so each list must keep the catalogue's
 * model order.
 */
#include "model/catalogue/VNModelManager.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVnCatalogue)

const VNModelManager::AlgTimeTable &VNModelManager::builtInAlgTimes()
{
    static const AlgTimeTable table = [] {
        AlgTimeTable t;
        t.insert(QStringLiteral("DYN"), {43, 48, 42, 49, 66, 90, 61, 20, 62, 20, 54, 16, 43, 69, 17, 17, 18});
        t.insert(QStringLiteral("FREQ"),
                 {33, 44, 18, 17, 17, 18, 17, 19, 18, 17, 21, 23, 22, 54, 53, 36, 59, 66, 68, 108, 240, 48, 53,
                  54, 118, 103, 130, 131, 253, 190, 302, 125, 140, 255, 67, 254, 129, 202, 106, 41, 28, 53, 63,
                  39, 152, 133});
        t.insert(QStringLiteral("WAH"), {49, 49, 49, 49, 49, 50, 49, 42, 50, 53, 54, 50, 51});
        t.insert(QStringLiteral("DRV"),
                 {69, 64, 56, 76, 70, 74, 78, 76, 68, 76, 108, 62, 93, 191, 74, 89, 69, 110, 160, 116, 24, 23, 143,
                  68, 88, 91, 66, 87, 73, 71, 87, 71, 74, 128, 88, 100, 99, 136});
        t.insert(QStringLiteral("AMP"),
                 {63, 83, 73, 65, 76, 87, 79, 89, 105, 95, 76, 108, 86, 94, 88, 74, 75, 81, 79, 96, 105, 85, 48,
                  107, 100, 80, 82, 68, 68, 80, 74, 96, 85, 79, 64, 216, 151, 181, 76, 67, 86, 92, 70, 118, 111,
                  114, 109, 122, 127, 74, 82, 102, 76, 81, 99, 82, 95, 77, 90, 90, 64, 210, 91, 64, 85, 78, 156,
                  199, 73, 96, 83, 79, 185, 117, 108, 101, 101, 75, 114, 79, 133, 130, 114, 80, 86, 88, 192, 28,
                  68, 21, 71, 76, 82});
        t.insert(QStringLiteral("PRE AMP"),
                 {18, 81, 38, 68, 68, 21, 47, 31, 50, 47, 78, 68, 59, 80, 69, 39, 28, 69, 27, 57, 47, 86, 43, 90,
                  59, 59, 76, 67, 53, 69, 68, 83, 80, 36, 57, 123, 144, 132, 82, 87, 68, 45, 69, 63, 67, 71, 62,
                  65, 74, 68, 104, 89, 68, 82, 78, 79, 70, 69, 74, 74, 64, 127, 81, 62, 71, 73, 157, 129, 67, 47,
                  90, 71, 120, 115, 102, 98, 98, 66, 62, 67, 80, 86, 68, 68, 73, 75, 127, 25, 64, 30, 20, 71, 69,
                  24});
        // The parentheses matter: they give 68 entries of 112, where braces would give the two
        // entries 68 and 112.
        t.insert(QStringLiteral("CAB"), QList<int>(68, 112));
        t.insert(QStringLiteral("IR"), QList<int>(80, 104));
        t.insert(QStringLiteral("EQ"), {59, 67, 68, 62, 40, 29, 28, 44, 45, 58});
        // 24 entries of 1, then 2, 2, 2 and 0, which makes 28.
        QList<int> mod(24, 1);
        mod << 2 << 2 << 2 << 0;
        t.insert(QStringLiteral("MOD"), mod);
        t.insert(QStringLiteral("DLY"),
                 {37, 70, 47, 76, 36, 58, 67, 84, 120, 52, 53, 118, 76, 105, 78, 64, 82, 93, 95, 91, 89, 75, 52,
                  45, 49, 54, 62, 97, 155, 157, 161, 215});
        t.insert(QStringLiteral("RVB"), {140, 155, 170, 163, 141, 141, 255, 276, 276, 204, 214, 143, 173});
        t.insert(QStringLiteral("FX SND"), {15});
        t.insert(QStringLiteral("FX RTN"), {16});
        t.insert(QStringLiteral("FX LOOP"), {17});
        t.insert(QStringLiteral("VOL"), {20});
        return t;
    }();
    return table;
}

// Calling the function here, rather than copying a global table, makes sure the figures exist
// before this static is initialised.
VNModelManager::AlgTimeTable VNModelManager::algTimes = VNModelManager::builtInAlgTimes();

void VNModelManager::resetAlgTimes()
{
    algTimes = builtInAlgTimes();
}

bool VNModelManager::loadAlgTime(QByteArrayView reply, const CategoryNameOf &categoryName)
{
    auto int16At = [&reply](qsizetype at) {
        // Going through quint8 keeps a byte of 0x80 or more from being sign-extended into the high
        // half. The bytes 2C 01 give 300, and FF FF gives -1.
        const auto lo = static_cast<quint8>(reply[at]);
        const auto hi = static_cast<quint8>(reply[at + 1]);
        return static_cast<int>(static_cast<qint16>(static_cast<quint16>(lo | (hi << 8))));
    };
    qsizetype at = 0;
    // An empty reply has no blocks and succeeds without changing anything.
    for (int category = 0; at < reply.size(); ++category) {
        if (reply.size() - at < 2) {
            qCWarning(lcVnCatalogue) << "algorithm times: block" << category << "has no whole count";
            return false;
        }
        const int count = int16At(at);
        at += 2;
        // Both tests must come before reserve and the reading loop, which rely on count. A count
        // of 3 needs six more bytes.
        if (count < 0 || reply.size() - at < qsizetype(count) * 2) {
            qCWarning(lcVnCatalogue) << "algorithm times: block" << category << "claims" << count
                                   << "costs, the reply holds fewer";
            return false;
        }
        QList<int> costs;
        costs.reserve(count);
        for (int i = 0; i < count; ++i, at += 2)
            costs.append(int16At(at));
        // The costs were read even for a category without a name, so at already stands at the next
        // block's count. A named block replaces the category's whole list, and a count of 0 leaves
        // it empty.
        if (const auto name = categoryName ? categoryName(category) : std::nullopt)
            algTimes.insert(*name, costs);
    }
    return true;
}
