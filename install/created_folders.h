// The folders an installation run makes on its way to the chosen folder, so that a run that fails
// leaves none of them behind empty.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace heyu {

class CreatedFolders {
public:
    // Notes which folders of `folder` do not exist yet; call it just before they are made.
    static CreatedFolders Missing(const QString& folder);

    // Whether the run is about to make (or has made) the chosen folder itself.
    bool madeTheFolder() const { return !m_missing.empty(); }

    // Removes, deepest first, each noted folder that holds nothing now; one that holds anything
    // (a file the setup program wrote, a folder someone else made meanwhile) stops the walk, and
    // it and its parents stay.
    void RemoveEmpty() const;

private:
    std::vector<QByteArray> m_missing; // native paths, deepest first
};

} // namespace heyu
