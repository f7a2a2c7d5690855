// Initial values of a run's working state.
#include "VTK/PowerCrustState.h"

PowerCrustRun::PowerCrustRun() {
  InitPredicateBounds(&predicates);
}
