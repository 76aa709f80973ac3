#!/usr/bin/python3
"""Writes a large dBase III table (version 0x03) for the reader's benchmark.

Usage: /usr/bin/python3 gerar_dbf_grande.py FILE MEGABYTES

The layout is shaped like an import-process table: 55 fields, character codes and names, dates,
amounts. Rows are 1,000 distinct random records (fixed seed) repeated, 1 in 97 marked deleted.
Written raw, in large blocks, so that 300 MB takes seconds.
"""
import random
import struct
import sys


def campos():
    lista = [('REGISTRO', 'C', 10, 0), ('IMPORTADOR', 'C', 6, 0), ('CONSIG', 'C', 6, 0)]
    for i in range(1, 21):
        lista.append(('TEXTO%02d' % i, 'C', 30, 0))
    for i in range(1, 13):
        lista.append(('DATA%02d' % i, 'D', 8, 0))
    for i in range(1, 16):
        lista.append(('VALOR%02d' % i, 'N', 15, 2))
    for i in range(1, 6):
        lista.append(('QTDE%02d' % i, 'N', 6, 0))
    return lista


def valor(rnd, tipo, tamanho, decimais):
    if rnd.random() < 0.1:
        return b' ' * tamanho
    if tipo == 'C':
        texto = ''.join(rnd.choice('ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789') for _ in range(rnd.randint(1, tamanho)))
        return texto.encode('cp1252').ljust(tamanho)
    if tipo == 'D':
        return b'%04d%02d%02d' % (rnd.randint(1995, 2025), rnd.randint(1, 12), rnd.randint(1, 28))
    numero = rnd.uniform(-1e6, 1e9) if decimais else rnd.randint(0, 99999)
    return (('%.*f' % (decimais, numero)).encode()).rjust(tamanho)[:tamanho]


def main():
    arquivo, megabytes = sys.argv[1], float(sys.argv[2])
    lista = campos()
    tamanho_registro = 1 + sum(c[2] for c in lista)
    linhas = int(megabytes * 1024 * 1024) // tamanho_registro + 1
    tamanho_cabecalho = 32 + 32 * len(lista) + 1

    rnd = random.Random(20240310)
    modelos = []
    for i in range(1000):
        flag = b'*' if i % 97 == 0 else b' '
        modelos.append(flag + b''.join(valor(rnd, t, n, d) for _, t, n, d in lista))
    bloco = b''.join(modelos)

    with open(arquivo, 'wb') as saida:
        saida.write(struct.pack('<BBBBIHH20x', 0x03, 124, 3, 10, linhas, tamanho_cabecalho,
                                tamanho_registro))
        for nome, tipo, n, d in lista:
            saida.write(struct.pack('<11sc4xBB14x', nome.encode(), tipo.encode(), n, d))
        saida.write(b'\x0d')
        restantes = linhas
        while restantes >= len(modelos):
            saida.write(bloco)
            restantes -= len(modelos)
        saida.write(b''.join(modelos[:restantes]))
        saida.write(b'\x1a')


if __name__ == '__main__':
    main()
