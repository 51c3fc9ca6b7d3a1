#!/usr/bin/env python3
"""Opens a sealed Vovavev backup with the cryptography module, independently of the program.

Usage: open_sealed_backup.py FILE ASSOCIATED_DATA < phrase
Prints the decrypted payload (UTF-8 JSON) to standard output.
"""
import base64
import json
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def main() -> int:
    path, associated_data = sys.argv[1], sys.argv[2]
    phrase = sys.stdin.buffer.read()
    with open(path, "rb") as handle:
        root = json.loads(handle.read().decode("utf-8"))
    kdf = root["kdf"]
    if kdf["name"] != "PBKDF2-HMAC-SHA256" or kdf["bits"] != 256:
        print("unexpected key derivation", file=sys.stderr)
        return 2
    salt = base64.b64decode(root["salt"], validate=True)
    nonce = base64.b64decode(root["nonce"], validate=True)
    ciphertext = base64.b64decode(root["ciphertext"], validate=True)
    key = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=kdf["iterations"]).derive(phrase)
    plaintext = AESGCM(key).decrypt(nonce, ciphertext, associated_data.encode("utf-8"))
    sys.stdout.buffer.write(plaintext)
    return 0


if __name__ == "__main__":
    sys.exit(main())
