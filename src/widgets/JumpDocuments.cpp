/*
 * Starts, checks and collects the loading of a jump's target document, with `_targetSource`
 * choosing the store each time. Each method calls `_targetDocument` afresh and uses the result as
 * the key, so a request finds what was asked for earlier only while the address stays the same.
 */
#include <memory>
#include <string>
#include <utility>

#include "screens/ScreenDocuments.h"
#include "screens/ScreenFilesAhead.h"
#include "screens/ScreenModel.h"
#include "widgets/Jump.h"

// Where a jump's target document comes from: over HTTP through ScreenDocuments, or from a file of
// the data folder through ScreenFilesAhead. Either reads the model off the main thread.

namespace velnorzui::widgets {

void Jump::askForTargetDocument(DocumentNeed need) {
    if (!_targetDocument) {
        return;
    }
    const std::string address = _targetDocument();
    if (_targetSource == DocumentSource::File) {
        ScreenFilesAhead& files = ScreenFilesAhead::shared();
        if (need == DocumentNeed::Tap) {
            files.expect(address);
        } else {
            files.readAhead(address);
        }
        return;
    }
    ScreenDocuments& documents = ScreenDocuments::shared();
    if (need == DocumentNeed::Tap) {
        documents.expect(address);
    } else {
        documents.prefetch(address);
    }
}

// Only looks and starts no loading, so `updatePreview` can wait for a document that something else
// asked for. A document already kept counts as well as one still on its way.
bool Jump::targetDocumentHereOrOnItsWay() const {
    if (!_targetDocument) {
        return false;
    }
    const std::string address = _targetDocument();
    if (_targetSource == DocumentSource::File) {
        const ScreenFilesAhead& files = ScreenFilesAhead::shared();
        return files.isOnItsWay(address) || files.kept(address) != nullptr;
    }
    ScreenDocuments& documents = ScreenDocuments::shared();
    return documents.isOnItsWay(address) || documents.kept(address) != nullptr;
}

// Without a target address neither callback runs, so a caller that waits for one must check first,
// as `updatePreview` does through `seesThrough`. The lambdas hold the callbacks but not the jump;
// callbacks that touch the jump need their own lifetime watch.
void Jump::requestTargetModel(ModelArrival arrival, std::function<void()> failure) {
    if (!_targetDocument) {
        return;
    }
    const std::string address = _targetDocument();
    if (_targetSource == DocumentSource::File) {
        ScreenFilesAhead::shared().request(address, std::move(arrival),
                                           [failure = std::move(failure)](DataFileStatus /*status*/) {
                                               if (failure) {
                                                   failure();
                                               }
                                           });
        return;
    }
    ScreenDocuments::shared().request(
        address,
        [arrival = std::move(arrival)](const FetchedScreenDocument& document) {
            if (arrival) {
                // The HTTP store hands over a fetched document, so its model is taken here to give
                // callers the same type as the file branch.
                arrival(modelOf(document));
            }
        },
        [failure = std::move(failure)](const LoadFailure& /*failure*/) {
            if (failure) {
                failure();
            }
        });
}

}  // namespace velnorzui::widgets
