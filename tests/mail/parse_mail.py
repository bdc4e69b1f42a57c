"""Reads a raw message with Python's own parser and prints what a reader would see, as JSON."""

import email
import email.policy
import hashlib
import json
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)

parts = []
for part in (msg.iter_parts() if msg.is_multipart() else [msg]):
    payload = part.get_payload(decode=True) or b""
    entry = {
        "type": part.get_content_type(),
        "disposition": part.get_content_disposition() or "",
        "filename": part.get_filename() or "",
        "sha256": hashlib.sha256(payload).hexdigest(),
        "encoding": part.get("Content-Transfer-Encoding", ""),
    }
    if part.get_content_maintype() == "text":
        entry["text"] = part.get_content()
    parts.append(entry)

print(json.dumps({
    "type": msg.get_content_type(),
    "from": str(msg["From"]),
    "to": str(msg["To"]),
    "cc": str(msg["Cc"] or ""),
    "subject": str(msg["Subject"]),
    "date": str(msg["Date"] or ""),
    "messageId": str(msg["Message-ID"] or ""),
    "mailer": str(msg["X-Mailer"] or ""),
    "defects": len(msg.defects),
    "parts": parts,
}))
