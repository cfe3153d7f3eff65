/*
 * Gives the network line lists a shared setup: the reload-after-failure list, whose message names
 * the file's base name, and entry lines read through the given source.
 */
#include "server/networks/NetListEditor.h"

#include "shared/CommonFunctions.h"

namespace net {

forms::ListFormSetup netLineForm(const QString& dosPath) {
    return forms::reloadingList(GetFileBasename(dosPath) +
                                QStringLiteral(" could not be saved; the list shows the file as it is."));
}

forms::TextLineEditor netLineEditor(std::shared_ptr<forms::LineSource> source) {
    forms::TextLineEditor d;
    // dosPath is read before the next line moves the source away.
    d.form = netLineForm(source->dosPath());
    d.lines = forms::entryLines(std::move(source));
    return d;
}

}  // namespace net
