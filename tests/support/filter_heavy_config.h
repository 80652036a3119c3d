#pragma once

#include "model/filter_tree_node.h"
#include "model/job_config.h"

#include <QString>

// The option record of a job as the sync-job dialog stores it with every built-in exclude
// pattern ticked and eight long patterns of its own (numbered `n`): about the largest record a
// user makes.
inline QString filterHeavyConfigJson(int n)
{
    // Written once with a placeholder for the number; each job's record is a copy of it.
    static const QString record = [] {
        JobConfig config;
        const auto collect = [&config](const auto& self, const QList<FilterTreeNodePtr>& nodes) -> void {
            for (const FilterTreeNodePtr& node : nodes) {
                if (node->isGroup())
                    self(self, node->children);
                else
                    config.excludeRulesEnabled << node->name;
            }
        };
        collect(collect, defaultFilters());
        for (int i = 0; i < 8; ++i)
            config.excludeRules << QStringLiteral("/projects/archive-@n@/**/build-output-%1/*.tmp").arg(i);
        config.excludeRulesEnabled << config.excludeRules;
        config.enableScheduling = true;
        config.minutes = QStringLiteral("0-59/15");
        return QString::fromUtf8(config.toJson().toJson());
    }();
    return QString(record).replace(QStringLiteral("@n@"), QString::number(n));
}
