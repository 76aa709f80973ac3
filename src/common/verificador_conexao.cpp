#include "common/verificador_conexao.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace tracora {

static bool TemRotaPadrao() {
    std::ifstream rotas("/proc/net/route");
    std::string linha;
    std::getline(rotas, linha);  // header
    while (std::getline(rotas, linha)) {
        std::istringstream campos(linha);
        std::string interface, destino;
        if (campos >> interface >> destino && destino == "00000000") return true;
    }
    return false;
}

static bool TemInterfaceAtiva() {
    ifaddrs* lista = nullptr;
    if (getifaddrs(&lista) != 0) return false;
    bool ativa = false;
    for (ifaddrs* i = lista; i && !ativa; i = i->ifa_next)
        ativa = i->ifa_addr && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) &&
                !(i->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(lista);
    return ativa;
}

bool ConexaoSistema::Conectado() {
    return TemRotaPadrao() || TemInterfaceAtiva();
}

bool Aguardar(std::stop_token parada, std::chrono::milliseconds duracao) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock trava(m);
    return !cv.wait_for(trava, parada, duracao, [] { return false; }) && !parada.stop_requested();
}

}  // namespace tracora
