"""The simulated service: every server the client talks to, on loopback."""
