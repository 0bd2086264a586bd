"""Routes of the web services, one module per area; each has register(web) (see peers/web.py)."""
