#pragma once

#include <QString>
#include <optional>

// Whether a version text reaches the minimum. Components split at "." and "_" compare by the
// number each starts with, position by position; the first position that differs decides, and
// equal over the shorter list accepts. The old naming "1.N" reads as N. An absent text has no
// components: an absent minimum accepts everything.
bool isVersionAtLeast(const std::optional<QString>& version, const std::optional<QString>& minimum);

// The number a component starts with (leading blanks, an optional sign); 0 when there is none.
float componentValue(const QString& component);
