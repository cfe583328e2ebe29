-- The demo's sample data: a product list, orders, and one sales table per
-- quarter (tables of like structure), in the schema "DEMO" of the DB2 stand-in.
-- Run as the stand-in's main user; running it again starts afresh.
drop schema if exists "DEMO" cascade;
create schema "DEMO";

create table "DEMO"."PRODUCTS" (
  "PRODUCT_ID" integer primary key,
  "NAME" varchar(40) not null,
  "CATEGORY" varchar(20),
  "PRICE" decimal(10,2),
  "IN_STOCK" smallint,
  "ADDED" date
);
insert into "DEMO"."PRODUCTS" values
  (1, 'Hex bolt M8', 'Fasteners', 0.35, 1200, '2023-01-15'),
  (2, 'Wing nut M8', 'Fasteners', 0.22, 800, '2023-01-15'),
  (3, 'Cordless drill', 'Tools', 89.90, 14, '2023-03-02'),
  (4, 'Safety glasses', 'Safety', 7.50, 230, '2023-05-20'),
  (5, 'Work gloves (pair)', 'Safety', 4.95, 410, '2023-05-20'),
  (6, 'Spirit level 60 cm', 'Tools', 18.40, 37, '2024-02-11'),
  (7, 'Wood screws 4x40 (200)', 'Fasteners', 6.80, 95, '2024-02-11'),
  (8, 'Measuring tape 5 m', 'Tools', 9.99, null, '2024-06-30');

create table "DEMO"."ORDERS" (
  "ORDER_ID" integer primary key,
  "CUSTOMER" varchar(30) not null,
  "PRODUCT_ID" integer not null,
  "QUANTITY" integer not null,
  "ORDERED" timestamp not null
);
insert into "DEMO"."ORDERS" values
  (1001, 'Müller Bau GmbH', 3, 2, '2024-01-08 09:15:00'),
  (1002, 'Northwind Supplies', 1, 500, '2024-01-09 14:02:31'),
  (1003, 'Northwind Supplies', 2, 500, '2024-01-09 14:02:31'),
  (1004, 'Atelier Dupré', 6, 3, '2024-02-20 11:45:10'),
  (1005, 'Müller Bau GmbH', 5, 40, '2024-03-01 08:00:00'),
  (1006, 'Kowalski & Sons', 7, 12, '2024-03-14 16:30:45'),
  (1007, 'Atelier Dupré', 4, 10, '2024-04-02 10:10:10');

create table "DEMO"."SALES_2024_Q1" (
  "REGION" varchar(20) not null,
  "PRODUCT_ID" integer not null,
  "UNITS" integer,
  "REVENUE" decimal(12,2)
);
create table "DEMO"."SALES_2024_Q2" (like "DEMO"."SALES_2024_Q1");
create table "DEMO"."SALES_2024_Q3" (like "DEMO"."SALES_2024_Q1");
insert into "DEMO"."SALES_2024_Q1" values ('North', 1, 5200, 1820.00), ('South', 3, 18, 1618.20), ('East', 5, 300, 1485.00);
insert into "DEMO"."SALES_2024_Q2" values ('North', 2, 4100, 902.00), ('West', 6, 22, 404.80);
insert into "DEMO"."SALES_2024_Q3" values ('South', 4, 150, 1125.00), ('East', 7, 60, 408.00), ('West', 8, 45, 449.55);
