#pragma once

// The benchmarks that build pages measure them with the catalogue asset of
// the source tree: VN_SOURCE_DIR's when set, else the tree the benchmark was
// built from (VN_BENCH_SOURCE_DIR). A run without the catalogue would measure
// pages with no models in them, so it ends instead, saying why.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <functional>

#include "model/catalogue/VNModelManagerCenter.h"

namespace bench {

// Sets VN_SOURCE_DIR when unset; then loads the asset into the catalogue
// that `catalogue` returns (called only after VN_SOURCE_DIR is set, since
// some catalogues read it when they are first made). False after printing
// the reason when the asset cannot be read.
inline bool useSourceCatalogue(const char* program, const std::function<VNModelManagerCenter*()>& catalogue)
{
    if (qEnvironmentVariableIsEmpty("VN_SOURCE_DIR"))
        qputenv("VN_SOURCE_DIR", VN_BENCH_SOURCE_DIR);
    const QString path = qEnvironmentVariable("VN_SOURCE_DIR") + QStringLiteral("/assets/data/algorithm.json");
    VNModelManagerCenter* center = catalogue();
    const auto outcome = center->loadFromFile(path);
    if (outcome == VNModelManagerCenter::LoadOutcome::Failed || center->modelCategoryList().isEmpty()) {
        std::fprintf(stderr, "%s: cannot load the catalogue %s (%s); set VN_SOURCE_DIR to the source tree\n", program,
                     qPrintable(path), qPrintable(center->lastError()));
        return false;
    }
    return true;
}

}  // namespace bench
