"""Imports the installed module and prints its outcome codes."""
import orlenta_corvane

for code in orlenta_corvane.OrlentaResponse:
    text = orlenta_corvane.responseExtensions.ToFriendlyString(code)
    print(f"{code.value:2d}  {code.name:<22s} {text!r}")
