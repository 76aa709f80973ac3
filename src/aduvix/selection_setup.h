// What a transfer's selection needs before the first client: every RIREGI row loaded and the
// lookup indexes built, the two at once on two threads.
#pragma once

#include <memory>

#include "aduvix/lookups.h"
#include "aduvix/process_selection.h"
#include "aduvix/working_copies.h"

namespace tracora {

// CarregarProcessos into `temporario` on the calling thread while BuscasIndexadas is built on a
// second one (they read different tables and share nothing), then the set's index by importer.
// The set, and the error, are what CarregarProcessos alone gives; an error of the indexes is
// raised only when the load succeeded. The tables must stay open while the indexes are used.
std::unique_ptr<BuscasIndexadas> CarregarProcessosEIndices(const CopiasTrabalho& copias,
                                                           ConjuntoTemporario& temporario);

}  // namespace tracora
