#!/usr/bin/env python3
"""Makes a new scramble key file (the cipher parameters of ".scram" files).

Usage: make_scramble_key.py OUT

The reader's computation on a header number H is
    x = H mod modulus; y = x^exponent_a; z = y^exponent_b; w = z * multiplier
(all mod modulus), and the header result is (w + addend) mod 2^512.
The writer inverts it with private_a, private_b and multiplier_inverse.
Every file scrambled under one key must be read with the same key.
"""
import math
import secrets
import sys


def is_probable_prime(n, rounds=40):
    if n < 4:
        return n in (2, 3)
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(rounds):
        a = secrets.randbelow(n - 3) + 2
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def prime(bits):
    while True:
        n = secrets.randbits(bits) | (3 << (bits - 2)) | 1
        if is_probable_prime(n):
            return n


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.stderr.write("usage: make_scramble_key.py OUT\n"
                         "Writes a new scramble key file; point KV_SCRAMBLE_KEY at it.\n")
        sys.exit(2)
    exponent_a, exponent_b = 65537, 257
    while True:
        p, q = prime(256), prime(256)
        n = p * q
        lam = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)
        if n >> 511 and math.gcd(exponent_a * exponent_b, lam) == 1:
            break
    private_a = pow(exponent_a, -1, lam)
    private_b = pow(exponent_b, -1, lam)
    while True:
        multiplier = secrets.randbelow(n - 2) + 2
        if math.gcd(multiplier, n) == 1:
            break
    addend = secrets.randbits(512)
    fields = [
        ("modulus", n), ("exponent_a", exponent_a), ("exponent_b", exponent_b),
        ("multiplier", multiplier), ("addend", addend),
    ]
    with open(sys.argv[1], "w") as out:
        out.write("# Kestrova scramble key: numbers in big-endian hexadecimal.\n")
        out.write("# Reader's side.\n")
        for name, value in fields:
            out.write("%s %x\n" % (name, value))
        out.write("tag %s\n" % secrets.token_hex(6))
        out.write("mask %02x\n" % secrets.randbelow(256))
        out.write("rounds %d\n" % (secrets.randbelow(7) + 3))
        out.write("# Writer's side (kvdata scramble).\n")
        out.write("private_a %x\n" % private_a)
        out.write("private_b %x\n" % private_b)
        out.write("multiplier_inverse %x\n" % pow(multiplier, -1, n))


if __name__ == "__main__":
    main()
