#include "RemovalPlan.h"

#include "Platform/SafeFolder.h"

namespace unattended {

bool isSavedLogName(const QString& name) {
    return name.startsWith(QLatin1String("Installation log ")) &&
           name.endsWith(QLatin1String(".log"));
}

RemovalPlan removalPlan(const QString& folder, const installation_manifest::Entries& manifest,
                        bool purge) {
    RemovalPlan plan;
    for (const auto& [name, states] : manifest) {
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        const QString top = slash < 0 ? name : name.left(slash);
        const bool record = slash >= 0 || isSavedLogName(name);
        // A link where the installer's own sub-folder was is not followed: what it leads to is
        // not the installer's.
        if (slash >= 0 && platform::isSymbolicLink(folder + QLatin1Char('/') + top)) {
            plan.changed.append(name);
            continue;
        }
        const QString state = installation_manifest::stateOf(folder + QLatin1Char('/') + name);
        if (state.isEmpty())
            continue; // gone already
        if (!states.contains(state)) {
            plan.changed.append(name);
            continue;
        }
        if (record && !purge) {
            if (!plan.kept.contains(top))
                plan.kept.append(top);
            plan.remaining[name] = states;
            continue;
        }
        plan.remove.append(name);
    }
    // A folder's files before the folder itself is looked at.
    std::stable_sort(plan.remove.begin(), plan.remove.end(),
                     [](const QString& a, const QString& b) {
                         return a.contains(QLatin1Char('/')) > b.contains(QLatin1Char('/'));
                     });
    std::sort(plan.kept.begin(), plan.kept.end(), [](const QString& a, const QString& b) {
        // "Archive" first, then the logs, as the folder lists them.
        return a.compare(b, Qt::CaseSensitive) < 0;
    });
    return plan;
}

} // namespace unattended
