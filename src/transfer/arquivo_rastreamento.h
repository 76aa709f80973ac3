// The tracking file: one line per tracking record, in the item order the web tracking service
// reads, byte for byte.
#pragma once

#include <cstddef>
#include <string>

#include "aduvix/conjunto_registros.h"

namespace tracora {

// GravarRegistro: appends the line of tracking record `reg` (items separated by "|", ended by
// CR LF) to `saida`; the marker record "%0%" adds nothing.
//
// A code that is present but not a whole number or not in its table gives an empty item with its
// separator, so that later items keep their place; a group count beyond the record's slots
// writes the slots the record has.
void GravarRegistro(const ConjuntoTracora& tracora, std::size_t reg, std::string& saida);

// The end of record `reg`'s line, as GravarRegistro writes it after the demurrage: the expense
// group and the observation group, then the phrase group (GruposProntos writes each process's
// ahead; a record holding them writes those instead).
void GravarGruposDespesas(const ConjuntoTracora& tracora, std::size_t reg, std::string& saida);
void GravarGruposFrases(const ConjuntoTracora& tracora, std::size_t reg, std::string& saida);

// Item 27: the request number; a text that reads as a number under the Brazilian settings is
// written as money, an empty one as " -0- ", anything else as it is.
std::string FormatarPedido(std::string_view numerPed);

}  // namespace tracora
