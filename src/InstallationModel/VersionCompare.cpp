/*
 * Compares version texts as lists of numbers: components splits a text, componentValue reads each
 * part, and isVersionAtLeast walks both lists. For "1.8.0_161" against "8.0.200" it compares 8, 0,
 * 161 with 8, 0, 200 and answers false at the third position.
 */
#include "VersionCompare.h"

#include <QList>
#include <cstdlib>

namespace {

QList<float> components(const std::optional<QString>& text) {
    QList<float> values;
    if (!text)
        return values;
    QString normalised = *text;
    normalised.replace(QLatin1Char('_'), QLatin1Char('.'));
    // A part without a number still adds its 0, so later parts keep their positions.
    for (const QString& part : normalised.split(QLatin1Char('.')))
        values.append(componentValue(part));
    // Before Java 9 versions were named 1.N: 1.8.0_161 is 8.0.161.
    if (values.size() > 1 && values.first() == 1.0f)
        values.removeFirst();
    return values;
}

} // namespace

float componentValue(const QString& component) {
    const QByteArray latin = component.toLatin1();
    // strtof also reads "inf", "nan" and hexadecimal numbers; only decimal numbers count here.
    qsizetype i = 0;
    while (i < latin.size() && (latin[i] == ' ' || latin[i] == '\t' || latin[i] == '\n'))
        ++i;
    qsizetype start = i;
    if (i < latin.size() && (latin[i] == '+' || latin[i] == '-'))
        ++i;
    bool digits = false;
    while (i < latin.size() && latin[i] >= '0' && latin[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < latin.size() && latin[i] == '.') {
        ++i;
        while (i < latin.size() && latin[i] >= '0' && latin[i] <= '9') {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0.0f;
    // Only the scanned characters are passed on: "0x10" gives 0 and "1e5" gives 1.
    return std::strtof(latin.mid(start, i - start).constData(), nullptr);
}

bool isVersionAtLeast(const std::optional<QString>& version,
                      const std::optional<QString>& minimum) {
    const QList<float> have = components(version);
    const QList<float> need = components(minimum);
    const qsizetype shared = std::min(have.size(), need.size());
    for (qsizetype i = 0; i < shared; ++i) {
        if (have[i] != need[i])
            return have[i] > need[i];
    }
    // Missing positions never count against a version: "11" reaches "11.0.2".
    return true;
}
