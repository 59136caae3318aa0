"""The stand-in service's replies, one module per family of operations."""
