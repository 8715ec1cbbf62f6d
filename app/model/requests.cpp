// Request handling: the list as the core sends it, what the DJ has seen, and
// taking, bringing back, moving and replying.
#include "model/core_model.h"

void CoreModel::showRequests(const QList<RequestItem>& list) { setRequests(list); }
