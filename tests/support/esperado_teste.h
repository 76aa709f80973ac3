// Assertions on what a step of the core returned: a failure prints its reason.
#pragma once

#include <gtest/gtest.h>

#include "common/esperado.h"
#include "common/texto.h"

namespace tracora {

template <class E>
testing::AssertionResult Ok(const Esperado<void, E>& r) {
    if (r) return testing::AssertionSuccess();
    return testing::AssertionFailure() << ParaUtf8(r.Motivo());
}

}  // namespace tracora
