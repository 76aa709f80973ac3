// A clock that always tells the same moment.
#pragma once

#include "common/calendar.h"

namespace tracora::teste {

class RelogioFixo final : public Relogio {
  public:
    explicit RelogioFixo(Momento agora) : agora(agora) {}
    Momento Agora() const override { return agora; }
    Momento agora;
};

}  // namespace tracora::teste
