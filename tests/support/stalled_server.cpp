#include "support/stalled_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tracora::teste {

ServidorParado::ServidorParado(std::string saudacao) : saudacao_(std::move(saudacao)) {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        listen(socket_, 16) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0 ||
        pipe2(parar_, O_CLOEXEC) != 0) {
        close(socket_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    porta_ = ntohs(endereco.sin_port);
    thread_ = std::thread([this] { Aceitar(); });
}

ServidorParado::~ServidorParado() {
    close(parar_[1]);
    thread_.join();
    for (const int c : abertas_) close(c);
    close(parar_[0]);
    close(socket_);
}

void ServidorParado::Aceitar() {
    for (;;) {
        pollfd p[2] = {{socket_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) return;
        const int c = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        if (!saudacao_.empty()) (void)!write(c, saudacao_.data(), saudacao_.size());
        abertas_.push_back(c);
        ++conexoes_;
    }
}

}  // namespace tracora::teste
